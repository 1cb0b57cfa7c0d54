#!/usr/bin/env python3
"""Test of the installer under wine.

Runs velbrina-<version>-setup.exe silently (/S) in the prefix and checks what it installed: the
files of the ZIP under Program Files, with uninstall.exe, which licenses\\COMPONENTS.txt lists
too; the Start-menu shortcut with the install folder as its "Start in" folder; and the uninstall
entry. Starts the installed program in the shortcut's folder and expects its window, no message
box, exit status 0 and nothing printed once the window is closed. Then runs the uninstaller
silently and expects every file, folder, shortcut and registry entry of the installation to be
gone, the rest of drive C: as it was before.

usage: installer.py WINE_DIR SETUP ZIP
WINE_DIR is the folder that make_prefix.py prepared (a wine prefix with its X server); the ZIP
gives the list of files the installation must have."""
import os
import struct
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, HERE)
import licenses  # noqa: E402
import wine  # noqa: E402

e2e = wine.load_e2e()
FAILURES = (wine.Failure, e2e.Failure, licenses.Failure, subprocess.TimeoutExpired)

INSTALL_DIR = "C:\\Program Files\\Velbrina"
SHORTCUT = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Velbrina {version}.lnk"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velbrina"
# Files wine itself changes while programs run: its registry and temporary files.
VOLATILE = ("windows/temp/", "users/", "windows/system32/config/", "windows/Installer/")


def shortcut_fields(path):
    """The target, working folder and arguments of a shell link (.lnk) file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x4c\x00\x00\x00":
        raise wine.Failure(f"{path} is not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    pos = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if flags & 0x2:  # HasLinkInfo
        size, header = struct.unpack_from("<II", data, pos)
        info_flags, = struct.unpack_from("<I", data, pos + 8)
        if info_flags & 0x1:  # VolumeIDAndLocalBasePath
            base = struct.unpack_from("<I", data, pos + 16)[0]
            end = data.index(b"\0", pos + base)
            target = data[pos + base:end].decode("mbcs" if os.name == "nt" else "latin-1")
        pos += size
    unicode = bool(flags & 0x80)
    fields = {}
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "working_dir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            pos += 2
            size = count * 2 if unicode else count
            raw = data[pos:pos + size]
            # wine counts the terminating NUL as well
            fields[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            pos += size
    fields["target"] = target
    return fields


def drive_c_files(prefix):
    root = os.path.join(prefix, "drive_c")
    listed = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if not rel.startswith(VOLATILE) or rel.startswith("users/Public/"):
                listed.add(rel)
    return listed


def registry_has(env, key):
    return subprocess.run([wine.WINE, "reg", "query", key], env=env, capture_output=True,
                          timeout=60).returncode == 0


def run_installed(env, shortcut, prefix):
    """Starts the program as its shortcut does; its window must show with no box before it."""
    folder = wine.host_path(prefix, shortcut["working_dir"])
    program = subprocess.Popen([wine.WINE, shortcut["target"]], cwd=folder, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        end = time.monotonic() + 60
        main = None
        while time.monotonic() < end and main is None:
            shown = e2e.run("xdotool", "search", "--onlyvisible", "--name", ".", env=env,
                            check=False).split()
            for window in shown:
                title = e2e.run("xdotool", "getwindowname", window, env=env, check=False)
                if title == "Velbrina 2.25":
                    main = window
                elif title:
                    raise wine.Failure(f"the installed program showed a window {title!r}")
            time.sleep(0.1)
        if main is None:
            raise wine.Failure("the installed program showed no window")
        time.sleep(1)  # a box opened by the window would show by now
        for window in e2e.run("xdotool", "search", "--onlyvisible", "--name", ".", env=env,
                              check=False).split():
            title = e2e.run("xdotool", "getwindowname", window, env=env, check=False)
            if title and title != "Velbrina 2.25":
                raise wine.Failure(f"the installed program showed a window {title!r}")
        x = e2e.X11(env["DISPLAY"])
        try:
            x.delete_window(main)
        finally:
            x.close()
        program.wait(timeout=30)
    finally:
        wrong = wine.end(program, "the installed program")
    if wrong:
        raise wine.Failure(wrong)


def test(wine_dir, setup, zip_path):
    env = wine.environment(wine_dir)
    prefix = env["WINEPREFIX"]
    with zipfile.ZipFile(zip_path) as archive:
        packaged = {name.split("/", 1)[1] for name in archive.namelist()
                    if "/" in name and not name.endswith("/")}
    version = os.path.basename(zip_path).split("-")[1]
    before = drive_c_files(prefix)
    if registry_has(env, UNINSTALL_KEY):
        raise wine.Failure("the prefix already has Velbrina's uninstall entry")

    result = subprocess.run([wine.WINE, setup, "/S"], env=env, capture_output=True, text=True,
                            timeout=300)
    if result.returncode != 0:
        raise wine.Failure(f"the installer ended with status {result.returncode}")
    install_dir = wine.host_path(prefix, INSTALL_DIR)
    installed = set()
    for folder, _, files in os.walk(install_dir):
        for name in files:
            installed.add(os.path.relpath(os.path.join(folder, name), install_dir).replace(os.sep, "/"))
    if installed != packaged | {"uninstall.exe"}:
        raise wine.Failure(f"installed {sorted(installed)}, expected the ZIP's files and "
                           "uninstall.exe")
    with open(os.path.join(install_dir, "licenses", "COMPONENTS.txt"), encoding="utf-8") as f:
        listed = licenses.listed_files(f.read())
    if "uninstall.exe" not in listed:
        raise wine.Failure("the installed licenses\\COMPONENTS.txt does not list uninstall.exe")
    link = wine.host_path(prefix, SHORTCUT.format(version=version))
    if not os.path.isfile(link):
        raise wine.Failure(f"no shortcut {SHORTCUT.format(version=version)}")
    shortcut = shortcut_fields(link)
    if shortcut.get("working_dir") != INSTALL_DIR:
        raise wine.Failure(f"the shortcut starts in {shortcut.get('working_dir')!r}, "
                           f"not {INSTALL_DIR!r}")
    if (shortcut["target"] or "").lower() != (INSTALL_DIR + "\\velbrina.exe").lower():
        raise wine.Failure(f"the shortcut points at {shortcut['target']!r}")
    if not registry_has(env, UNINSTALL_KEY):
        raise wine.Failure("the installer wrote no uninstall entry")

    run_installed(env, shortcut, prefix)

    # The uninstaller copies itself to a temporary folder and returns at once; the copy works on.
    result = subprocess.run([wine.WINE, INSTALL_DIR + "\\uninstall.exe", "/S"], env=env,
                            capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise wine.Failure(f"the uninstaller ended with status {result.returncode}")
    end = time.monotonic() + 120
    while os.path.exists(install_dir) and time.monotonic() < end:
        time.sleep(0.2)
    if os.path.exists(install_dir):
        raise wine.Failure(f"after uninstalling, {INSTALL_DIR} still holds "
                           f"{sorted(os.listdir(install_dir))}")
    if registry_has(env, UNINSTALL_KEY):
        raise wine.Failure("the uninstall entry is still there")
    after = drive_c_files(prefix)
    if after - before:
        raise wine.Failure(f"left behind: {sorted(after - before)}")
    if before - after:
        raise wine.Failure(f"removed what it did not install: {sorted(before - after)}")


def main():
    wine_dir, setup, zip_path = sys.argv[1:4]
    started = time.monotonic()
    for path in (setup, zip_path):
        if not os.path.isfile(path):
            print(f"installer: {path} does not exist (build the target velbrina_packages)",
                  file=sys.stderr)
            return 1
    try:
        test(wine_dir, setup, zip_path)
    except FAILURES as failure:
        print(f"installer: FAIL: {failure}", file=sys.stderr)
        return 1
    print(f"installer: pass ({time.monotonic() - started:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
