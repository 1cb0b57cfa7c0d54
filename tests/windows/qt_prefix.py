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

from velbrina_test import Failure, report, wine
from velbrina_test.install import TITLE, unpack_zip
from velbrina_test.x11 import close_window, wait_window

# The plug-ins of the package: their folder inside the program's folder, their file.
PLUGINS = [("platforms", "qwindows.dll"), ("styles", "qwindowsvistastyle.dll")]
# A line of WINEDEBUG=+loaddll: a DLL loaded, its Windows path with each backslash doubled.
LOADED = re.compile(r'trace:loaddll:\w+ Loaded L"([^"]+)" at ')


def plant(parent, folder):
    """Beside the program's folder: what moves Qt's prefix, and the plug-ins under it."""
    os.makedirs(os.path.join(parent, "lib"))
    open(os.path.join(parent, "lib", "libQt6Core.a"), "wb").close()
    for kind, name in PLUGINS:
        os.makedirs(os.path.join(parent, "plugins", kind))
        shutil.copyfile(os.path.join(folder, kind, name),
                        os.path.join(parent, "plugins", kind, name))


def loaded_dlls(wine_dir, folder, work):
    """The Windows paths, in lower case, of the DLLs velbrina.exe loads until its window shows."""
    env = wine.environment(wine_dir)
    env["WINEDEBUG"] = "-all,+loaddll"
    with open(os.path.join(work, "loaddll.txt"), "w+") as trace:
        program = subprocess.Popen([wine.WINE, os.path.join(folder, "velbrina.exe")], cwd=folder,
                                   env=env, stdout=trace, stderr=subprocess.STDOUT)
        try:
            close_window(wait_window(TITLE, env, timeout=60), env)
            program.wait(timeout=30)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait(timeout=30)
        trace.seek(0)
        return [m.group(1).replace("\\\\", "\\").lower() for m in LOADED.finditer(trace.read())]


def test(wine_dir, zip_path):
    with tempfile.TemporaryDirectory(prefix="velbrina-qt-prefix-") as work:
        parent = os.path.join(work, "Cartella condivisa")
        folder = unpack_zip(zip_path, parent)
        plant(parent, folder)
        paths = loaded_dlls(wine_dir, folder, work)
        own = wine.windows_path(folder).lower() + "\\"
        planted = wine.windows_path(os.path.join(parent, "plugins")).lower() + "\\"
    wrong = [p for p in paths if p.startswith(planted)]
    if wrong:
        raise Failure("Qt loaded the plug-ins planted beside the program's folder:\n  "
                      + "\n  ".join(wrong))
    for kind, name in PLUGINS:
        if own + kind + "\\" + name not in paths:
            raise Failure(f"{kind}\\{name} was not loaded from the program's folder; loaded:\n  "
                          + "\n  ".join(paths))


def main():
    return report("qt_prefix", test, *sys.argv[1:3])


if __name__ == "__main__":
    sys.exit(main())
