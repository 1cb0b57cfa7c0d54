#!/usr/bin/env python3
"""Test that Qt loads its plug-ins from the program's folder alone, whatever lies around it.

The portable ZIP unpacked into a folder (as on a shared or removable drive), and the installer
run with /D= naming a folder below C:\\: the parent of each gets an empty lib\\libQt6Core.a,
which without a qt.conf moves Qt's prefix to that parent, and copies of the platform and style
plug-ins in plugins\\ beside it. velbrina.exe is started there under wine with
WINEDEBUG=+loaddll, which lists every DLL loaded and from where, until its window shows: every
plug-in must be loaded from the program's own folder, none from the parent's.

usage: qt_prefix.py WINE_DIR ZIP SETUP"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from velbrina_test import Failure, report, wine
from velbrina_test.install import TITLE, Installation, install, uninstall, unpack_zip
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


def loaded_dlls(wine_dir, folder, windows_folder, work):
    """The Windows paths, in lower case, of the DLLs velbrina.exe loads until its window shows,
    started in its folder (on the host and as Windows names it)."""
    env = wine.environment(wine_dir)
    env["WINEDEBUG"] = "-all,+loaddll"
    with open(os.path.join(work, "loaddll.txt"), "w+") as trace:
        program = subprocess.Popen([wine.WINE, windows_folder + "\\velbrina.exe"], cwd=folder,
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


def check(paths, windows_folder):
    """Whether the plug-ins were loaded from the program's folder, and none from its parent's."""
    own = windows_folder.lower() + "\\"
    planted = windows_folder.lower().rsplit("\\", 1)[0] + "\\plugins\\"
    wrong = [p for p in paths if p.startswith(planted)]
    if wrong:
        raise Failure("Qt loaded the plug-ins planted beside the program's folder:\n  "
                      + "\n  ".join(wrong))
    for kind, name in PLUGINS:
        if own + kind + "\\" + name not in paths:
            raise Failure(f"{kind}\\{name} was not loaded from the program's folder; loaded:\n  "
                          + "\n  ".join(paths))


def in_portable_folder(wine_dir, zip_path, setup, work):
    parent = os.path.join(work, "Cartella condivisa")
    folder = unpack_zip(zip_path, parent)
    plant(parent, folder)
    windows_folder = wine.windows_path(folder)
    check(loaded_dlls(wine_dir, folder, windows_folder, work), windows_folder)


def in_installed_folder(wine_dir, zip_path, setup, work):
    where = Installation(wine.environment(wine_dir), "CurrentUser",
                         "C:\\Cartella condivisa\\Velbrina")
    parent = os.path.dirname(where.host_dir)
    install(setup, where)
    try:
        plant(parent, where.host_dir)
        check(loaded_dlls(wine_dir, where.host_dir, where.install_dir, work), where.install_dir)
    finally:
        status = uninstall(where, "quiet")
        shutil.rmtree(parent, ignore_errors=True)
    if status != 0:
        raise Failure(f"the uninstaller ended with status {status}")


def test(wine_dir, zip_path, setup):
    wrong = []
    for case in (in_portable_folder, in_installed_folder):
        with tempfile.TemporaryDirectory(prefix="velbrina-qt-prefix-") as work:
            try:
                case(wine_dir, zip_path, setup, work)
            except Failure as failure:
                wrong.append(f"{case.__name__.replace('_', ' ')}: {failure}")
    if wrong:
        raise Failure("\n".join(wrong))


def main():
    return report("qt_prefix", test, *sys.argv[1:4])


if __name__ == "__main__":
    sys.exit(main())
