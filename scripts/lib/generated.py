"""What the scripts that write generated files share: writing them, or checking them."""
import sys


def write_or_check(files, argv, root, script):
    """Writes the generated files; with --check, writes nothing and fails (status 1, naming
    them) when a committed file is not what this script makes of its sources."""
    if argv not in ([], ["--check"]):
        print(f"usage: {script} [--check]", file=sys.stderr)
        return 2
    if not argv:
        for path, text in files.items():
            path.write_text(text, encoding="utf-8")
        return 0
    stale = [path for path, text in files.items()
             if not path.exists() or path.read_text(encoding="utf-8") != text]
    for path in stale:
        print(f"{path.relative_to(root)} is not what {script} makes of its sources: run it and "
              "commit the result", file=sys.stderr)
    return 1 if stale else 0
