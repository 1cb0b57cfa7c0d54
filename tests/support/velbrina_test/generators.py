"""The project's generators, scripts/make-*.py, loaded as modules: a test holds a file to what
its generator makes of the same sources, and takes the generator's own tables rather than typing
them again."""
import pathlib
import runpy
import types

# The source tree this package is in (tests/support/velbrina_test/).
ROOT = pathlib.Path(__file__).resolve().parents[3]


def generator(name, root=ROOT):
    """scripts/make-NAME.py of the source tree at root, its names as attributes (what it does
    when run as a program is left undone)."""
    path = pathlib.Path(root) / "scripts" / f"make-{name}.py"
    return types.SimpleNamespace(**runpy.run_path(str(path)))
