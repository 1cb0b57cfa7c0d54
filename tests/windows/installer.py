#!/usr/bin/env python3
"""Test of the installer under wine, in one of its two install modes.

Runs velbrina-<version>-setup.exe silently (/S with /AllUsers or /CurrentUser) in the prefix and
checks what it installed: the files of the ZIP in the mode's folder (Program Files, or the
user's %LOCALAPPDATA%\\Programs), with uninstall.exe, which licenses\\COMPONENTS.txt lists too;
the shortcut in the mode's Start menu with the install folder as its "Start in" folder, and the
uninstall entry under the mode's registry root (HKLM or HKCU) and not the other. Both the
installer and its uninstaller ask for no more than the rights the user has. Starts the installed
program in the shortcut's folder and expects its window, no message box, exit status 0 and
nothing printed once the window is closed. Then runs the uninstaller, as the entry's
QuietUninstallString says (its status must be 0) or as a user starts it (/S, no mode), and
expects every file, folder, shortcut and registry entry of the installation to be gone, with the
folders the installer made above its folder, the rest of drive C: as it was before.

usage: installer.py WINE_DIR SETUP ZIP MODE [FOLDER [quiet|plain]]
WINE_DIR is the folder that make_prefix.py prepared (a wine prefix with its X server); the ZIP
gives the list of files the installation must have; MODE is AllUsers or CurrentUser; FOLDER,
given with /D=, is a folder on C: or "-" for the mode's own. Under wine every account counts as
an administrator, so the per-user mode is reached by its switch."""
import os
import subprocess
import sys
import time

from velbrina_test import Failure, report, wine
from velbrina_test.components import listed_files
from velbrina_test.install import (TITLE, Installation, check_installed, drive_c_files, install,
                                   packaged_files, registry_dword, registry_has, registry_value,
                                   requested_level, uninstall, wait_removed)
from velbrina_test.pe import problems
from velbrina_test.x11 import close_window, shown_windows, wait_window


def run_installed(env, shortcut, prefix):
    """Starts the program as its shortcut does; its window must show with no box before it."""
    folder = wine.host_path(prefix, shortcut["working_dir"])
    program = subprocess.Popen([wine.WINE, shortcut["target"]], cwd=folder, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        try:
            main = wait_window(TITLE, env, timeout=60, alone=True)
        except Failure as failure:
            raise Failure(f"the installed program: {failure}") from None
        time.sleep(1)  # a box opened by the window would show by now
        for _, title in shown_windows(env):
            if title != TITLE:
                raise Failure(f"the installed program showed a window {title!r}")
        close_window(main, env)
        program.wait(timeout=30)
    finally:
        wrong = wine.end(program, "the installed program")
    if wrong:
        raise Failure(wrong)


def test(wine_dir, setup, zip_path, mode, folder, how):
    env = wine.environment(wine_dir)
    where = Installation(env, mode, folder)
    packaged = packaged_files(zip_path)
    version = os.path.basename(zip_path).split("-")[1]
    # An ordinary account runs both without elevation; an administrator is asked.
    if requested_level(setup) != "highestAvailable":
        raise Failure(f"the installer asks for {requested_level(setup)!r}, not highestAvailable")
    # The folders above one given with /D= that are not there yet are made by the installer and
    # removed by the uninstaller with it.
    before = drive_c_files(where.prefix, where.kept())
    if registry_has(env, where.key) or registry_has(env, where.other_key):
        raise Failure("the prefix already has Velbrina's uninstall entry")

    install(setup, where)
    shortcut = check_installed(where, packaged, version)
    if registry_has(env, where.other_key):
        raise Failure(f"the installer wrote {where.other_key} as well")
    with open(os.path.join(where.host_dir, "licenses", "COMPONENTS.txt"), encoding="utf-8") as f:
        listed = listed_files(f.read())
    if "uninstall.exe" not in listed:
        raise Failure("the installed licenses\\COMPONENTS.txt does not list uninstall.exe")
    written = os.path.join(where.host_dir, "uninstall.exe")
    if requested_level(written) != "highestAvailable":
        raise Failure("the uninstaller asks for more rights than the user has")
    wrong = problems(written)
    if wrong:
        raise Failure(f"osslsigncode on the installed uninstall.exe:\n{wrong}")
    # Apps shows the size of the package's files, in KiB (each file's rounded up).
    size = sum(-(-os.path.getsize(os.path.join(where.host_dir, *rel.split("/"))) // 1024)
               for rel in packaged)
    if registry_dword(env, where.key, "EstimatedSize") != size:
        raise Failure(f"the entry's EstimatedSize is "
                      f"{registry_dword(env, where.key, 'EstimatedSize')}, not {size} KiB")
    if registry_value(env, where.key, "UninstallString") != f'"{where.install_dir}\\uninstall.exe"':
        raise Failure(f"the uninstall command is "
                      f"{registry_value(env, where.key, 'UninstallString')!r}")

    run_installed(env, shortcut, where.prefix)

    status = uninstall(where, how)
    if status != 0:
        raise Failure(f"the uninstaller ended with status {status}")
    wait_removed(where, version)
    after = drive_c_files(where.prefix, where.kept())
    if after - before:
        raise Failure(f"left behind: {sorted(after - before)}")
    if before - after:
        raise Failure(f"removed what it did not install: {sorted(before - after)}")


def main():
    wine_dir, setup, zip_path, mode = sys.argv[1:5]
    folder = sys.argv[5] if len(sys.argv) > 5 and sys.argv[5] != "-" else None
    how = sys.argv[6] if len(sys.argv) > 6 else "quiet"
    for path in (setup, zip_path):
        if not os.path.isfile(path):
            print(f"installer: {path} does not exist (build the target velbrina_packages)",
                  file=sys.stderr)
            return 1
    name = f"{mode}{', ' + folder if folder else ''}, uninstall {how}"
    return report(f"installer ({name})", test, wine_dir, setup, zip_path, mode, folder, how)


if __name__ == "__main__":
    sys.exit(main())
