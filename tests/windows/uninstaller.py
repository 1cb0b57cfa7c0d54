#!/usr/bin/env python3
"""Test of the uninstaller as a user or a script starts it, with two installations side by side:
one for all users in Program Files, one for the current user in a folder given with /D= (blank
and accented letter in its name).

Each uninstaller must remove its own installation only: its files, folder, shortcut and entry,
whichever way it is started, and nothing of the other. While the installed program runs, or while
another program holds one of its files (a DLL or FONTI.txt held as an antivirus, a backup or an
indexer may, velbrina.exe held with its writing shared), the quiet uninstall command must end with
status 3 before it removes anything: every file, the entry and the shortcut stay; started again
once they are free, the uninstaller (plain /S, no mode) removes everything.

usage: uninstaller.py WINE_DIR SETUP ZIP WINTEXT
WINTEXT is the helper wintext.exe (it holds a file open)."""
import os
import sys

from velbrina_test import Failure, install, report, wine
from velbrina_test.install import close_program, start_program

PER_USER_FOLDER = "C:\\Programmi è\\Velbrina"


def expect_kept(where, packaged, version, status, why):
    if status != 3:
        raise Failure(f"the quiet uninstall ended with status {status}, not 3, {why}")
    try:
        install.check_installed(where, packaged, version)
    except Failure as failure:
        raise Failure(f"{why}: {failure}") from None
    if not install.registry_has(where.env, where.key):
        raise Failure(f"the uninstall entry was removed {why}")


def test(wine_dir, setup, zip_path, wintext):
    env = wine.environment(wine_dir)
    packaged = install.packaged_files(zip_path)
    version = os.path.basename(zip_path).split("-")[1]
    everyone = install.Installation(env, "AllUsers")
    mine = install.Installation(env, "CurrentUser", PER_USER_FOLDER)
    os.makedirs(os.path.dirname(mine.host_dir), exist_ok=True)
    kept = everyone.kept() + mine.kept()
    before = install.drive_c_files(everyone.prefix, kept)
    for where in (everyone, mine):
        install.install(setup, where)
    for where in (everyone, mine):
        install.check_installed(where, packaged, version)

    # The program still running: nothing may go.
    program, window = start_program(mine, env)
    try:
        status = install.uninstall(mine, "quiet")
    finally:
        close_program(program, window, env)
    expect_kept(mine, packaged, version, status, "while the program ran")
    install.check_installed(everyone, packaged, version)

    # A file held open by another program, shared with no one, for reading only, or with its
    # writing shared but not its removal: nothing goes.
    for rel, share in (("velbrina.sqlite", ""), ("Qt6Core.dll", ""), ("FONTI.txt", "r"),
                       ("velbrina.exe", "rw")):
        held = f"{mine.install_dir}\\{rel}"
        with install.holding(env, wintext, held, share):
            status = install.uninstall(mine, "quiet")
        expect_kept(mine, packaged, version, status,
                    f"while {held} was held open (sharing {share or 'nothing'})")
    install.check_installed(everyone, packaged, version)

    # Freed, each uninstaller started with /S alone removes its own installation, not the other.
    if install.uninstall(mine, "plain") != 0:
        raise Failure("the per-user uninstaller ended with a status other than 0")
    install.wait_removed(mine, version)
    install.check_installed(everyone, packaged, version)
    if install.uninstall(everyone, "plain") != 0:
        raise Failure("the all-users uninstaller ended with a status other than 0")
    install.wait_removed(everyone, version)
    after = install.drive_c_files(everyone.prefix, kept)
    if after != before:
        raise Failure(f"left behind: {sorted(after - before)}; "
                      f"removed: {sorted(before - after)}")


def main():
    return report("uninstaller", test, *sys.argv[1:5])


if __name__ == "__main__":
    sys.exit(main())
