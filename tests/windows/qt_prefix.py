#!/usr/bin/env python3
"""Test that Qt loads its plug-ins from the program's folder alone, whatever lies around it.

Unpacks the portable ZIP into a folder (as on a shared or removable drive) whose parent holds an
empty lib\\libQt6Core.a, which without a qt.conf moves Qt's prefix to that parent, and copies of
the platform and style plug-ins in plugins\\ beside it. Starts velbrina.exe there under wine with
WINEDEBUG=+loaddll, which lists every DLL loaded and from where, waits for its window and closes
it: every plug-in must be loaded from the program's own folder, none from the parent's.

usage: qt_prefix.py WINE_DIR ZIP"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, HERE)
import wine  # noqa: E402

e2e = wine.load_e2e()
# The plug-ins of the package, as folder inside the program's folder and file.
PLUGINS = [("platforms", "qwindows.dll"), ("styles", "qwindowsvistastyle.dll")]
# A line of WINEDEBUG=+loaddll: a DLL loaded, its Windows path with each backslash doubled.
LOADED = re.compile(r'trace:loaddll:\w+ Loaded L"([^"]+)" at ')


def lay_out(zip_path, parent):
    """The program's folder, unpacked into `parent`, with the planted files beside it."""
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(parent)
    folders = [n for n in os.listdir(parent)
               if os.path.isfile(os.path.join(parent, n, "velbrina.exe"))]
    if len(folders) != 1:
        raise wine.Failure(f"the ZIP holds {os.listdir(parent)}, not one folder with velbrina.exe")
    folder = os.path.join(parent, folders[0])
    os.makedirs(os.path.join(parent, "lib"))
    open(os.path.join(parent, "lib", "libQt6Core.a"), "wb").close()
    for kind, name in PLUGINS:
        os.makedirs(os.path.join(parent, "plugins", kind))
        shutil.copyfile(os.path.join(folder, kind, name),
                        os.path.join(parent, "plugins", kind, name))
    return folder


def loaded(trace):
    """The Windows paths of the DLLs loaded, in lower case."""
    return [m.group(1).replace("\\\\", "\\").lower() for m in LOADED.finditer(trace)]


def test(wine_dir, zip_path, work):
    parent = os.path.join(work, "Cartella condivisa")
    folder = lay_out(zip_path, parent)
    env = wine.environment(wine_dir)
    env["WINEDEBUG"] = "-all,+loaddll"
    trace_path = os.path.join(work, "loaddll.txt")
    with open(trace_path, "w+") as trace:
        program = subprocess.Popen([wine.WINE, os.path.join(folder, "velbrina.exe")], cwd=folder,
                                   env=env, stdout=trace, stderr=subprocess.STDOUT)
        try:
            window = e2e.wait_window("Velbrina 2.25", env, timeout=60)
            x = e2e.X11(env["DISPLAY"])
            try:
                x.delete_window(window)
            finally:
                x.close()
            program.wait(timeout=30)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait(timeout=30)
        trace.seek(0)
        paths = loaded(trace.read())

    own = wine.windows_path(folder).lower() + "\\"
    planted = wine.windows_path(os.path.join(parent, "plugins")).lower() + "\\"
    wrong = [p for p in paths if p.startswith(planted)]
    if wrong:
        raise wine.Failure("Qt loaded the plug-ins planted beside the program's folder:\n  "
                           + "\n  ".join(wrong))
    for kind, name in PLUGINS:
        path = own + kind + "\\" + name
        if path not in paths:
            raise wine.Failure(f"{kind}\\{name} was not loaded from the program's folder; loaded:"
                               "\n  " + "\n  ".join(paths))


def main():
    wine_dir, zip_path = sys.argv[1:3]
    with tempfile.TemporaryDirectory(prefix="velbrina-qt-prefix-") as work:
        try:
            test(wine_dir, zip_path, work)
        except (wine.Failure, e2e.Failure, OSError, zipfile.BadZipFile,
                subprocess.TimeoutExpired) as failure:
            print(f"qt_prefix: FAIL: {failure}", file=sys.stderr)
            return 1
    print("qt_prefix: pass")
    return 0


if __name__ == "__main__":
    sys.exit(main())
