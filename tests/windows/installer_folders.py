#!/usr/bin/env python3
"""Tests of the folders the installer accepts and refuses, run silently under wine.

  foreign  a folder that holds files no installation of Velbrina wrote (another program's Qt
           libraries, a database, a FONTI.txt on the Desktop, any other file), or an installation
           of the other mode: refused with status 6, nothing written or changed;
  forms    /D= as it may be typed: relative, a drive root, forward slashes, /D= not last, a folder
           too long for the paths of its files and uninstall command: refused with status 4 and
           nothing written; quoted as PowerShell passes it, and the longest folder accepted:
           installed there and removed by the uninstaller started from there;
  record   the record of an installation (uninstall.txt): a reinstall over it keeps the files an
           earlier installation recorded, the uninstaller removes those and no file outside the
           folder that a record names, nor a file the user added;
  in_use   a file of the installation held open (the program as Windows holds it while it runs,
           the database): a reinstall ends with status 3 and changes nothing; once free it
           installs;
  rights   for all users outside Program Files the installer runs icacls on the folder (as wine
           traces it); in Program Files or for one user it runs none; an icacls that fails stops
           it with status 7 and nothing installed.

usage: installer_folders.py WINE_DIR SETUP ZIP WINTEXT GROUP"""
import os
import re
import shutil
import sys
import time

from velbrina_test import Failure, report, wine
from velbrina_test.install import (RECORD, WRITTEN, Installation, check_installed, drive_c_files,
                                   expand, holding, install, installed_files, packaged_files,
                                   registry_has, run_setup, uninstall, wait_removed)

# Windows' longest path (MAX_PATH less its closing NUL).
MAX_PATH_CHARS = 259


def folder_files(host_dir):
    """Every file under a host folder, with its bytes and modification time."""
    found = {}
    for folder, _, files in os.walk(host_dir):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, host_dir)] = (f.read(), os.stat(path).st_mtime_ns)
    return found


def plant(host_dir, files):
    for rel, data in files.items():
        path = os.path.join(host_dir, *rel.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def expect_refused(setup, where, words, status):
    """The installer refuses with `status` and writes nothing: drive C: (the folder's parent, the
    mode's folder and Start menu included) as it was, no uninstall entry of the mode."""
    kept = [where.host_dir, os.path.dirname(where.default_dir)] + where.kept()[1:]
    before = drive_c_files(where.prefix, kept)
    contents = folder_files(where.host_dir)
    result = run_setup(setup, where, words)
    if result.returncode != status:
        raise Failure(f"the installer ended with status {result.returncode}, not {status}")
    after = drive_c_files(where.prefix, kept)
    if after != before:
        raise Failure(f"the refused installer wrote {sorted(after - before)}, removed "
                      f"{sorted(before - after)}")
    if folder_files(where.host_dir) != contents:
        raise Failure(f"the refused installer changed the files of {where.install_dir}")
    if registry_has(where.env, where.key):
        raise Failure(f"the refused installer wrote {where.key}")


def remove_fixture(where):
    """The folder of drive C: that holds the installation's folder, made by the test."""
    top = os.path.join(where.prefix, "drive_c", where.install_dir.split("\\")[1])
    if os.path.isdir(top):
        shutil.rmtree(top)


def remove_installed(where, version):
    if uninstall(where, "plain") != 0:
        raise Failure(f"the uninstaller of {where.install_dir} ended with a status other than 0")
    wait_removed(where, version)


def installation(env, mode, folder=None):
    """An installation, with the host folder of its mode's own (where a /D= ignored leads)."""
    where = Installation(env, mode, folder)
    where.default_dir = Installation(env, mode).host_dir
    return where


def foreign(env, setup, packaged, version, wintext):
    desktop = expand(env, "%USERPROFILE%\\Desktop")
    rows = [
        ("another program's libraries", "C:\\Strumenti",
         {"Qt6Core.dll": b"another Qt\r\n", "platforms\\qwindows.dll": b"another plug-in\r\n",
          "LICENSE": b"another licence\r\n"}),
        ("a database of its own", "C:\\Dati\\Velbrina", {"velbrina.sqlite": b"not ours"}),
        ("the Desktop", desktop, {"FONTI.txt": b"appunti\r\n"}),
        ("a file of no name of the package", "C:\\Cartella", {"appunti.txt": b"appunti\r\n"}),
    ]
    for name, folder, files in rows:
        where = installation(env, "CurrentUser", folder)
        plant(where.host_dir, files)
        try:
            expect_refused(setup, where, None, 6)
        except Failure as failure:
            raise Failure(f"{name}: {failure}") from None
        if folder != desktop:
            remove_fixture(where)
    for rel in rows[2][2]:
        os.remove(os.path.join(wine.host_path(env["WINEPREFIX"], desktop), rel))

    # An installation for all users, and one for this user only asked for in its folder.
    everyone = installation(env, "AllUsers", "C:\\Comune\\Velbrina")
    install(setup, everyone)
    try:
        mine = installation(env, "CurrentUser", everyone.install_dir)
        expect_refused(setup, mine, None, 6)
        check_installed(everyone, packaged, version)
    finally:
        remove_installed(everyone, version)
        remove_fixture(everyone)


def forms(env, setup, packaged, version, wintext):
    where = installation(env, "CurrentUser")
    longest = max(len(rel) for rel in packaged | WRITTEN)
    allowed = MAX_PATH_CHARS - len("\\") - longest
    long_folder = "C:\\" + "L" * (allowed - len("C:\\"))
    rows = [
        ("a relative path", ["/D=Velbrina"]),
        ("a drive root", ["/D=C:\\"]),
        ("forward slashes", ["/D=C:/Velbrina"]),
        ("/D= not last", ["/D=C:\\Velbrina", "primo", "/CurrentUser"]),
        ("a folder one letter too long", ["/D=" + long_folder + "L"]),
    ]
    for name, words in rows:
        try:
            expect_refused(setup, where, words, 4)
        except Failure as failure:
            raise Failure(f"{name}: {failure}") from None
        if registry_has(env, where.other_key):
            raise Failure(f"{name}: the refused installer wrote {where.other_key}")

    for name, folder, words in (
            ("quoted", "C:\\Uffici tecnici\\Velbrina", ["/D=C:\\Uffici tecnici\\Velbrina"]),
            ("the longest folder", long_folder, None)):
        given = installation(env, "CurrentUser", folder)
        result = run_setup(setup, given, words)
        if result.returncode != 0:
            raise Failure(f"{name}: the installer ended with status {result.returncode}")
        try:
            check_installed(given, packaged, version)
        except Failure as failure:
            raise Failure(f"{name}: {failure}") from None
        remove_installed(given, version)
        remove_fixture(given)


def read_record(where):
    with open(os.path.join(where.host_dir, RECORD), "rb") as f:
        return f.read().decode("ascii").split("\r\n")


def record(env, setup, packaged, version, wintext):
    where = installation(env, "CurrentUser", "C:\\Registro\\Velbrina")
    install(setup, where)
    lines = read_record(where)
    expected = {rel.replace("/", "\\") for rel in packaged} | {"uninstall.exe"}
    if lines[0] != "Velbrina CurrentUser" or lines[-1] != "" or set(lines[1:-1]) != expected:
        raise Failure(f"the record {RECORD} reads {lines}")

    # An earlier version's file, lines that name files outside the folder, a file of the user's.
    outside = {"C:\\Registro\\fuori.txt": b"fuori\r\n", "C:\\altro.txt": b"altro\r\n"}
    for path, data in outside.items():
        with open(wine.host_path(where.prefix, path), "wb") as f:
            f.write(data)
    plant(where.host_dir, {"vecchio\\old.dll": b"old", "appunti.txt": b"appunti\r\n"})
    with open(os.path.join(where.host_dir, RECORD), "ab") as f:
        f.write(b"vecchio\\old.dll\r\n..\\fuori.txt\r\nC:\\altro.txt\r\n")
    result = run_setup(setup, where)
    if result.returncode != 0:
        raise Failure(f"installed again over itself, the installer ended with status "
                      f"{result.returncode}")
    lines = read_record(where)
    if set(lines[1:-1]) != expected | {"vecchio\\old.dll"}:
        raise Failure(f"installed again, the record reads {lines}")

    status = uninstall(where, "plain")
    if status != 0:
        raise Failure(f"the uninstaller ended with status {status}")
    end = time.monotonic() + 120
    while installed_files(where) != {"appunti.txt"} and time.monotonic() < end:
        time.sleep(0.2)
    if installed_files(where) != {"appunti.txt"}:
        raise Failure(f"after uninstalling, {where.install_dir} holds "
                      f"{sorted(installed_files(where))}, not the user's appunti.txt alone")
    for path, data in outside.items():
        with open(wine.host_path(where.prefix, path), "rb") as f:
            if f.read() != data:
                raise Failure(f"the uninstaller changed {path}")
        os.remove(wine.host_path(where.prefix, path))
    if registry_has(env, where.key):
        raise Failure(f"after uninstalling, the entry {where.key} is still there")
    remove_fixture(where)


def in_use(env, setup, packaged, version, wintext):
    where = installation(env, "CurrentUser", "C:\\Aperto\\Velbrina")
    install(setup, where)
    try:
        for rel in ("velbrina.exe", "velbrina.sqlite"):
            # An earlier time on every file shows any file written anew.
            for path in installed_files(where):
                os.utime(os.path.join(where.host_dir, path), ns=(10**18, 10**18))
            contents = folder_files(where.host_dir)
            with holding(env, wintext, f"{where.install_dir}\\{rel}"):
                result = run_setup(setup, where)
            if result.returncode != 3:
                raise Failure(f"with {rel} in use, the installer ended with status "
                              f"{result.returncode}, not 3")
            changed = sorted(path for path, file in folder_files(where.host_dir).items()
                             if contents.get(path) != file)
            if changed:
                raise Failure(f"with {rel} in use, the installer wrote {changed}")
        result = run_setup(setup, where)
        if result.returncode != 0:
            raise Failure(f"with its files free, the installer ended with status "
                          f"{result.returncode}")
        check_installed(where, packaged, version)
    finally:
        remove_installed(where, version)
        remove_fixture(where)


ICACLS = '"C:\\windows\\system32\\icacls.exe"'
# What CreateProcess is given, as wine's process channel traces it.
TRACED = re.compile(r'trace:process:CreateProcessInternalW app \(null\) cmdline L"(.*)"$')


def icacls_commands(traced):
    commands = []
    for line in traced.splitlines():
        found = TRACED.search(line)
        if found:
            command = re.sub(r"\\(.)", r"\1", found.group(1))
            if command.startswith(ICACLS) and command not in commands:
                commands.append(command)
    return commands


def rights(env, setup, packaged, version, wintext):
    traced = dict(env, WINEDEBUG="-all,+process")
    granted = [f'{ICACLS} "C:\\VelbrinaD" /setowner *S-1-5-32-544',
               f'{ICACLS} "C:\\VelbrinaD" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F '
               '*S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX']
    for mode, folder, expected in (("AllUsers", "C:\\VelbrinaD", granted),
                                   ("AllUsers", None, []),
                                   ("CurrentUser", "C:\\VelbrinaU", [])):
        where = installation(env, mode, folder)
        result = run_setup(setup, where, env=traced)
        if result.returncode != 0:
            raise Failure(f"{mode} in {where.install_dir}: the installer ended with status "
                          f"{result.returncode}")
        try:
            commands = icacls_commands(result.stderr)
            if commands != expected:
                raise Failure(f"{mode} in {where.install_dir}: the installer ran {commands}, "
                              f"expected {expected}")
            check_installed(where, packaged, version)
        finally:
            remove_installed(where, version)

    # An icacls that fails (wintext.exe in its place, which ends with 2 on these arguments).
    system_icacls = os.path.join(env["WINEPREFIX"], "drive_c", "windows", "system32",
                                 "icacls.exe")
    kept = system_icacls + ".kept"
    os.replace(system_icacls, kept)
    try:
        shutil.copyfile(wintext, system_icacls)
        failing = dict(env, WINEDLLOVERRIDES=env["WINEDLLOVERRIDES"] + ";icacls.exe=n")
        where = installation(failing, "AllUsers", "C:\\VelbrinaR")
        expect_refused(setup, where, None, 7)
    finally:
        os.replace(kept, system_icacls)


GROUPS = {"foreign": foreign, "forms": forms, "record": record, "in_use": in_use,
          "rights": rights}


def test(wine_dir, setup, zip_path, wintext, group):
    env = wine.environment(wine_dir)
    version = os.path.basename(zip_path).split("-")[1]
    GROUPS[group](env, setup, packaged_files(zip_path), version, wintext)


def main():
    return report(f"installer_folders ({sys.argv[5]})", test, *sys.argv[1:6])


if __name__ == "__main__":
    sys.exit(main())
