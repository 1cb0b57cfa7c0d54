#!/usr/bin/env python3
"""Tests of the folders the installer accepts and refuses, run silently under wine.

  foreign  a folder that holds files no installation of Velbrina wrote (another program's Qt
           libraries, a database, a FONTI.txt on the Desktop, any other file, a copied record of
           an earlier build that names them, for all users one whose record names a link), or an
           installation of the other mode: refused with status 6, nothing written or changed;
  forms    /D= as it may be typed: relative, a drive root, forward slashes, /D= not last (also
           with /S after it: refused without waiting for a click), "." and "..", characters no
           name may hold, device names, a folder named with a closing point, a device path, a
           folder too long for the paths of its files and uninstall command: refused with status
           4 and nothing written; quoted as PowerShell passes it, \\\\?\\C:\\…, C:\\X. and the
           longest folder accepted: installed at the full path, removed by the entry's command
           with its shortcut and entry;
  earlier  an installation made by the earlier build, which kept a record (uninstall.txt) that
           the uninstaller then read: the entry (in other letter case) is what makes it one; a
           reinstall over it removes the record unread, and the uninstaller removes the package's
           files and no file the record names (wildcards, an earlier version's file);
  links    links inside an installation (a symbolic link, which wine follows as Windows follows a
           junction), one in a package folder's place: a reinstall refuses with status 6, the
           uninstaller removes nothing through them;
  in_use   a file of the installation held open (the program as Windows holds it while it runs,
           the database, FONTI.txt read by a backup): a reinstall ends with status 3 and changes
           nothing; once free it installs;
  rights   for all users outside Program Files the folder and the folders above it that are not
           there are made with Program Files' rights (as wine shows them), no icacls is run, a
           reinstall takes the folder; a folder there already that is empty but, as wine reports
           it, owned by another account, or a folder whose entry an earlier build wrote, is
           refused with status 7; a folder that cannot be made stops it with status 7.

usage: installer_folders.py WINE_DIR SETUP ZIP WINTEXT GROUP"""
import os
import re
import shutil
import subprocess
import sys
import time

from velbrina_test import Failure, report, wine
from velbrina_test.install import (EARLIER_RECORD, WRITTEN, Installation, check_installed,
                                   descriptor, drive_c_files, expand, exported_key, holding,
                                   install, installed_files, packaged_files, registry_has,
                                   run_setup, uninstall, wait_removed)

# Windows' longest path (MAX_PATH less its closing NUL).
MAX_PATH_CHARS = 259


def folder_files(host_dir):
    """Every file under a host folder, with its bytes and modification time; a link as what it
    points at."""
    found = {}
    for folder, dirs, files in os.walk(host_dir):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                found[os.path.relpath(path, host_dir)] = ("link", os.readlink(path))
            elif name in files:
                with open(path, "rb") as f:
                    found[os.path.relpath(path, host_dir)] = (f.read(), os.stat(path).st_mtime_ns)
    return found


def plant(host_dir, files):
    for rel, data in files.items():
        path = os.path.join(host_dir, *rel.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def link(prefix, path, target):
    """A symbolic link at `path` to `target` (both as Windows names them, on C:)."""
    host = wine.host_path(prefix, path)
    os.makedirs(os.path.dirname(host), exist_ok=True)
    os.symlink(wine.host_path(prefix, target), host)


def expect_refused(setup, where, words, status, switches=None, timeout=300):
    """The installer refuses with `status` and writes nothing: drive C: (the folder's parent, the
    mode's folder and Start menu included) as it was, the entries of both modes as they were."""
    kept = [where.host_dir, os.path.dirname(where.default_dir)] + where.kept()[1:]
    before = drive_c_files(where.prefix, kept)
    contents = folder_files(where.host_dir)
    entries = [exported_key(where.env, key) for key in (where.key, where.other_key)]
    result = run_setup(setup, where, words, switches=switches, timeout=timeout)
    if result.returncode != status:
        raise Failure(f"the installer ended with status {result.returncode}, not {status}")
    after = drive_c_files(where.prefix, kept)
    if after != before:
        raise Failure(f"the refused installer wrote {sorted(after - before)}, removed "
                      f"{sorted(before - after)}")
    if folder_files(where.host_dir) != contents:
        raise Failure(f"the refused installer changed the files of {where.install_dir}")
    if [exported_key(where.env, key) for key in (where.key, where.other_key)] != entries:
        raise Failure("the refused installer changed the uninstall entries")


def remove_fixture(where):
    """The folder of drive C: that holds the installation's folder, made by the test."""
    top = os.path.join(where.prefix, "drive_c", where.install_dir.split("\\")[1])
    if os.path.islink(top) or os.path.isfile(top):
        os.remove(top)
    elif os.path.isdir(top):
        shutil.rmtree(top)


def remove_installed(where, version):
    if uninstall(where, "plain") != 0:
        raise Failure(f"the uninstaller of {where.install_dir} ended with a status other than 0")
    wait_removed(where, version)


def wait_gone(prefix, path):
    """`path` (on C:, a folder the installer made) removed by the uninstaller, which removes the
    folders it made a moment after its own."""
    end = time.monotonic() + 30
    while os.path.exists(wine.host_path(prefix, path)):
        if time.monotonic() > end:
            raise Failure(f"after uninstalling, {path}, made by the installer, is still there")
        time.sleep(0.2)


def wait_holding(where, expected):
    """The installation's folder, once the uninstaller has ended, holds `expected` alone (the
    files as installed_files lists them)."""
    end = time.monotonic() + 120
    while installed_files(where) != expected and time.monotonic() < end:
        time.sleep(0.2)
    if installed_files(where) != expected:
        raise Failure(f"after uninstalling, {where.install_dir} holds "
                      f"{sorted(installed_files(where))}, not {sorted(expected)}")


def installation(env, mode, folder=None):
    """An installation, with the host folder of its mode's own (where a /D= ignored leads)."""
    where = Installation(env, mode, folder)
    where.default_dir = Installation(env, mode).host_dir
    return where


def foreign(env, setup, packaged, version, wintext):
    desktop = expand(env, "%USERPROFILE%\\Desktop")
    copied = ("Velbrina CurrentUser\r\nQt6Core.dll\r\nplatforms\\qwindows.dll\r\n"
              "uninstall.exe\r\n").encode()
    rows = [
        ("another program's libraries", "CurrentUser", "C:\\Strumenti",
         {"Qt6Core.dll": b"another Qt\r\n", "platforms\\qwindows.dll": b"another plug-in\r\n",
          "LICENSE": b"another licence\r\n"}),
        ("a database of its own", "CurrentUser", "C:\\Dati\\Velbrina",
         {"velbrina.sqlite": b"not ours"}),
        ("the Desktop", "CurrentUser", desktop, {"FONTI.txt": b"appunti\r\n"}),
        ("a file of no name of the package", "CurrentUser", "C:\\Cartella",
         {"appunti.txt": b"appunti\r\n"}),
        ("another program's libraries with a copied record", "CurrentUser", "C:\\Copiato",
         {"Qt6Core.dll": b"another Qt\r\n", "platforms\\qwindows.dll": b"another plug-in\r\n",
          EARLIER_RECORD: copied}),
        # Made beforehand by another account, for all users: a record naming everything behind a
        # link to a folder that account cannot write.
        ("a folder made beforehand with a record and a link", "AllUsers", "C:\\Velbrina",
         {EARLIER_RECORD: b"Velbrina AllUsers\r\ncache\\*\r\n"}),
    ]
    for name, mode, folder, files in rows:
        where = installation(env, mode, folder)
        plant(where.host_dir, files)
        if mode == "AllUsers":
            plant(wine.host_path(where.prefix, "C:\\Protetta"), {"dati.txt": b"dati\r\n"})
            link(where.prefix, folder + "\\cache", "C:\\Protetta")
        try:
            expect_refused(setup, where, None, 6)
        except Failure as failure:
            raise Failure(f"{name}: {failure}") from None
        if folder != desktop:
            remove_fixture(where)
    shutil.rmtree(wine.host_path(env["WINEPREFIX"], "C:\\Protetta"))
    for rel in rows[2][3]:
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
        ("..", ["/D=C:\\Uno\\..\\Velbrina"]),
        ("Program Files and ..", ["/D=C:\\Program", "Files\\..\\VelbrinaPF"]),
        (".", ["/D=C:\\Uno\\.\\Velbrina"]),
        ("*", ["/D=C:\\Vel*brina"]),
        ("<", ["/D=C:\\Vel<brina"]),
        ("|", ["/D=C:\\Vel|brina"]),
        ("?", ["/D=C:\\Vel?brina"]),
        (":", ["/D=C:\\Vel:brina"]),
        ("CON", ["/D=C:\\CON"]),
        ("nul.txt", ["/D=C:\\nul.txt"]),
        ("COM1", ["/D=C:\\COM1"]),
        ("AUX inside", ["/D=C:\\Velbrina\\AUX"]),
        ("LPT9 with an extension, above", ["/D=C:\\LPT9.log\\Velbrina"]),
        ("a folder named with a closing point, above", ["/D=C:\\Uno.\\Velbrina"]),
        ("a device path", ["/D=\\\\.\\C:\\Velbrina"]),
        ("\\\\?\\ and no drive", ["/D=\\\\?\\Volume{0}\\Velbrina"]),
    ]
    for name, words in rows:
        try:
            expect_refused(setup, where, words, 4)
        except Failure as failure:
            raise Failure(f"{name}: {failure}") from None
    # Silent asked for after /D=, which NSIS reads as part of the folder: refused as not last,
    # and without a box waiting for a click.
    try:
        expect_refused(setup, where, ["/CurrentUser", "/D=C:\\Primo", "/S"], 4, switches=[],
                       timeout=60)
    except (Failure, subprocess.TimeoutExpired) as failure:
        raise Failure(f"/S after /D=: {failure}") from None

    for name, folder, words in (
            ("quoted", "C:\\Uffici tecnici\\Velbrina", ["/D=C:\\Uffici tecnici\\Velbrina"]),
            ("\\\\?\\", "C:\\Lungo\\Velbrina", ["/D=\\\\?\\C:\\Lungo\\Velbrina"]),
            ("a closing point", "C:\\Punto\\Velbrina", ["/D=C:\\Punto\\Velbrina."]),
            ("the longest folder", long_folder, None)):
        given = installation(env, "CurrentUser", folder)
        result = run_setup(setup, given, words)
        if result.returncode != 0:
            raise Failure(f"{name}: the installer ended with status {result.returncode}")
        try:
            check_installed(given, packaged, version)
            # As Apps does: the entry's own command.
            if uninstall(given, "quiet") != 0:
                raise Failure("the uninstaller ended with a status other than 0")
            wait_removed(given, version)
            wait_gone(given.prefix, "C:\\" + folder.split("\\")[1])
        except Failure as failure:
            raise Failure(f"{name}: {failure}") from None


def earlier(env, setup, packaged, version, wintext):
    where = installation(env, "CurrentUser", "C:\\Registro\\Velbrina")
    install(setup, where)
    # What the earlier build left: its record (every file it wrote, then what a user or another
    # account may have added: wildcards, an earlier version's file), the entry naming the folder
    # as typed (here in other letter case), files of the user's.
    record = ["Velbrina CurrentUser"] + sorted(rel.replace("/", "\\") for rel in packaged)
    record += ["uninstall.exe", "*", "dati\\*.txt", "licen?es\\*", "vecchio\\old.dll"]
    users = {"appunti.txt": b"appunti\r\n", "dati\\dichiarazione.txt": b"dichiarazione\r\n",
             "vecchio\\old.dll": b"old"}
    plant(where.host_dir, dict(users, **{EARLIER_RECORD: "\r\n".join(record + [""]).encode()}))
    subprocess.run([wine.WINE, "reg", "add", where.key, "/v", "InstallLocation", "/d",
                    where.install_dir.lower(), "/f"], env=env, capture_output=True, check=True,
                   timeout=60)
    result = run_setup(setup, where)
    if result.returncode != 0:
        raise Failure(f"installed over the earlier build's installation, the installer ended "
                      f"with status {result.returncode}")
    kept = {rel.replace("\\", "/") for rel in users}
    if installed_files(where) != packaged | WRITTEN | kept:
        raise Failure(f"installed over the earlier build's installation, the folder holds "
                      f"{sorted(installed_files(where) - packaged - WRITTEN)} besides the "
                      "package's files")

    if uninstall(where, "plain") != 0:
        raise Failure("the uninstaller ended with a status other than 0")
    wait_holding(where, kept)
    for rel, data in users.items():
        with open(os.path.join(where.host_dir, *rel.split("\\")), "rb") as f:
            if f.read() != data:
                raise Failure(f"the uninstaller changed {rel}")
    if registry_has(env, where.key):
        raise Failure(f"after uninstalling, the entry {where.key} is still there")
    remove_fixture(where)


def links(env, setup, packaged, version, wintext):
    where = installation(env, "CurrentUser", "C:\\Collegato\\Velbrina")
    install(setup, where)
    outside = {"C:\\Fuori\\vittima.txt": b"vittima\r\n", "C:\\Fuori\\sub\\altro.txt": b"altro\r\n",
               "C:\\Stili\\qwindowsvistastyle.dll": b"not ours"}
    for path, data in outside.items():
        plant(wine.host_path(where.prefix, path.rsplit("\\", 1)[0]),
              {path.rsplit("\\", 1)[1]: data})
    link(where.prefix, where.install_dir + "\\collegamento", "C:\\Fuori")
    shutil.rmtree(os.path.join(where.host_dir, "styles"))
    link(where.prefix, where.install_dir + "\\styles", "C:\\Stili")
    try:
        expect_refused(setup, where, None, 6)
    except Failure as failure:
        raise Failure(f"installed again with styles a link: {failure}") from None

    if uninstall(where, "plain") != 0:
        raise Failure("the uninstaller ended with a status other than 0")
    end = time.monotonic() + 120
    while sorted(os.listdir(where.host_dir)) != ["collegamento", "styles"]:
        if time.monotonic() > end:
            raise Failure(f"after uninstalling, {where.install_dir} holds "
                          f"{sorted(os.listdir(where.host_dir))}, not the two links alone")
        time.sleep(0.2)
    for path, data in outside.items():
        with open(wine.host_path(where.prefix, path), "rb") as f:
            if f.read() != data:
                raise Failure(f"the uninstaller changed {path}")
    if registry_has(env, where.key):
        raise Failure(f"after uninstalling, the entry {where.key} is still there")
    for top in ("C:\\Fuori", "C:\\Stili"):
        shutil.rmtree(wine.host_path(where.prefix, top))
    remove_fixture(where)


def in_use(env, setup, packaged, version, wintext):
    where = installation(env, "CurrentUser", "C:\\Aperto\\Velbrina")
    install(setup, where)
    try:
        for rel, share in (("velbrina.exe", ""), ("velbrina.sqlite", ""), ("FONTI.txt", "r")):
            # An earlier time on every file shows any file written anew.
            for path in installed_files(where):
                os.utime(os.path.join(where.host_dir, path), ns=(10**18, 10**18))
            contents = folder_files(where.host_dir)
            with holding(env, wintext, f"{where.install_dir}\\{rel}", share):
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


ICACLS = '"C:\\windows\\system32\\icacls.exe"'
# What CreateProcess is given, as wine's process channel traces it.
TRACED = re.compile(r'trace:process:CreateProcessInternalW app \(null\) cmdline L"(.*)"$')
# The entry for Everyone that wine gives a folder whose Unix mode lets anyone read it: one made
# as any folder is. One made with Program Files' rights, whose entries name no one else, has none.
EVERYONE = re.compile(r"\(A;[^;]*;[^;]*;;;WD\)")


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
    made = ["C:\\Sedi", "C:\\Sedi\\Uffici tecnici", "C:\\Sedi\\Uffici tecnici\\Velbrina"]
    for mode, folder in (("AllUsers", made[-1]), ("AllUsers", None),
                         ("CurrentUser", "C:\\VelbrinaU")):
        where = installation(env, mode, folder)
        # Installed twice: the second time over the first.
        for again in ("", " again"):
            result = run_setup(setup, where, env=traced)
            if result.returncode != 0:
                raise Failure(f"{mode} in {where.install_dir}{again}: the installer ended with "
                              f"status {result.returncode}")
            if icacls_commands(result.stderr):
                raise Failure(f"{mode} in {where.install_dir}{again}: the installer ran "
                              f"{icacls_commands(result.stderr)}")
        try:
            check_installed(where, packaged, version)
            for path in made if where.install_dir == made[-1] else []:
                if EVERYONE.search(descriptor(env, wintext, path)):
                    raise Failure(f"{path} was made as any folder is: "
                                  f"{descriptor(env, wintext, path)}")
        finally:
            remove_installed(where, version)
        if where.folder_given:
            wait_gone(where.prefix, where.folder_given.split("\\")[0] + "\\"
                      + where.folder_given.split("\\")[1])

    # Folders there already: empty and made by this account (wine reports its owner as the
    # account, not Administrators), empty and another account's, and one an earlier build's
    # entry names; a folder that cannot be made (its parent is a file).
    other = installation(env, "AllUsers", "C:\\Altrui")
    earlier_build = installation(env, "AllUsers", "C:\\Precedente")
    unmakeable = installation(env, "AllUsers", "C:\\Un file\\Velbrina")
    os.makedirs(installation(env, "AllUsers", "C:\\Vuota").host_dir)
    os.makedirs(other.host_dir)
    os.chown(other.host_dir, 1234, 1234)
    plant(earlier_build.host_dir, {"velbrina.exe": b"the earlier build's"})
    subprocess.run([wine.WINE, "reg", "add", earlier_build.key, "/v", "InstallLocation", "/d",
                    earlier_build.install_dir, "/f"], env=env, capture_output=True, check=True,
                   timeout=60)
    with open(wine.host_path(env["WINEPREFIX"], "C:\\Un file"), "wb") as f:
        f.write(b"a file\r\n")
    try:
        for name, folder in (("empty, this account's", "C:\\Vuota"),
                             ("empty, another account's", other.install_dir),
                             ("the earlier build's", earlier_build.install_dir),
                             ("not possible to make", unmakeable.install_dir)):
            try:
                expect_refused(setup, installation(env, "AllUsers", folder), None, 7)
            except Failure as failure:
                raise Failure(f"a folder {name}: {failure}") from None
    finally:
        subprocess.run([wine.WINE, "reg", "delete", earlier_build.key, "/f"], env=env,
                       capture_output=True, timeout=60)
        for folder in ("C:\\Vuota", "C:\\Altrui", "C:\\Precedente", "C:\\Un file\\Velbrina"):
            remove_fixture(installation(env, "AllUsers", folder))


GROUPS = {"foreign": foreign, "forms": forms, "earlier": earlier, "links": links,
          "in_use": in_use, "rights": rights}


def test(wine_dir, setup, zip_path, wintext, group):
    env = wine.environment(wine_dir)
    version = os.path.basename(zip_path).split("-")[1]
    GROUPS[group](env, setup, packaged_files(zip_path), version, wintext)


def main():
    return report(f"installer_folders ({sys.argv[5]})", test, *sys.argv[1:6])


if __name__ == "__main__":
    sys.exit(main())
