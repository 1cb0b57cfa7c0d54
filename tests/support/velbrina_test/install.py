"""The Windows installer run in the tests' wine prefix, in either of its install modes, and
what an installation puts in the prefix: its folder, its Start-menu shortcut, its uninstall
entry; the uninstaller run as a script or a user starts it; the installed program started."""
import contextlib
import os
import re
import struct
import subprocess
import tempfile
import time
import zipfile

from velbrina_test import Failure, wine
from velbrina_test.x11 import close_window, wait_window

# Where each mode installs; %NAME% is the user's folder of that name.
MODES = {
    "AllUsers": {"install_dir": "C:\\Program Files\\Velbrina",
                 "start_menu": "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
                 "root": "HKLM", "other_root": "HKCU"},
    "CurrentUser": {"install_dir": "%LOCALAPPDATA%\\Programs\\Velbrina",
                    "start_menu": "%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs",
                    "root": "HKCU", "other_root": "HKLM"},
}
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velbrina"
# What an installation writes besides the package's files: the uninstaller.
WRITTEN = {"uninstall.exe"}
# The record of the files it wrote that an earlier build kept in the folder ("Velbrina MODE",
# then a relative path a line), and that its uninstaller removed.
EARLIER_RECORD = "uninstall.txt"
# Files wine itself changes while programs run: its registry and temporary files; the users'
# folders but for the ones an installation may write to.
VOLATILE = ("windows/temp/", "users/", "windows/system32/config/", "windows/Installer/")


def shortcut_fields(path):
    """The target, working folder and arguments of a shell link (.lnk) file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x4c\x00\x00\x00":
        raise Failure(f"{path} is not a shell link")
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


def drive_c_files(prefix, kept):
    """Every file and folder of drive C: but wine's own changing ones; `kept` are the host paths
    of the user's folders that are listed all the same."""
    root = os.path.join(prefix, "drive_c")
    kept = tuple(os.path.relpath(k, root).replace(os.sep, "/") + "/" for k in kept)
    listed = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if not rel.startswith(VOLATILE) or rel.startswith(("users/Public/",) + kept):
                listed.add(rel)
    return listed


def exported_key(env, key):
    """The text of a registry key as `reg export` writes it (UTF-16), or "" where it is missing.
    Read so since `reg query` writes in the console's code page, which has no è."""
    with tempfile.TemporaryDirectory() as folder:
        exported = os.path.join(folder, "key.reg")
        result = subprocess.run([wine.WINE, "reg", "export", key, wine.windows_path(exported)],
                                env=env, capture_output=True, timeout=60)
        if result.returncode != 0 or not os.path.exists(exported):
            return ""
        with open(exported, encoding="utf-16") as f:
            return f.read()


def registry_value(env, key, name):
    """A string value of a registry key, or None where the key or the value is missing."""
    for line in exported_key(env, key).splitlines():
        found = re.fullmatch(r'"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"', line.strip())
        if found and found.group(1) == name:
            return re.sub(r"\\(.)", r"\1", found.group(2))
    return None


def registry_dword(env, key, name):
    """A DWORD value of a registry key, or None where the key or the value is missing."""
    found = re.search(rf'^"{re.escape(name)}"=dword:([0-9a-f]{{8}})\s*$', exported_key(env, key),
                      re.MULTILINE)
    return int(found.group(1), 16) if found else None


def registry_has(env, key):
    return subprocess.run([wine.WINE, "reg", "query", key], env=env, capture_output=True,
                          timeout=60).returncode == 0


def expand(env, path):
    """A path with the user's %NAME% folders expanded as wine has them."""
    if "%" not in path:
        return path
    result = subprocess.run([wine.WINE, "cmd", "/c", "echo", path], env=env, capture_output=True,
                            text=True, timeout=60)
    expanded = result.stdout.strip().strip("\"")
    if result.returncode != 0 or "%" in expanded or not expanded[1:3] == ":\\":
        raise Failure(f"wine does not expand {path}: {expanded!r}")
    return expanded


def requested_level(path):
    """The execution level the program's manifest asks Windows for."""
    with open(path, "rb") as f:
        found = re.search(rb'requestedExecutionLevel level="(\w+)"', f.read())
    return found.group(1).decode() if found else None


class Installation:
    """Where an installation of one mode, in its default folder or in one given with /D=, puts
    its folder, shortcut and uninstall entry (paths as Windows names them, and on the host)."""

    def __init__(self, env, mode, folder=None):
        where = MODES[mode]
        self.env, self.mode = env, mode
        self.prefix = env["WINEPREFIX"]
        self.folder_given = folder
        self.install_dir = folder or expand(env, where["install_dir"])
        self.start_menu = expand(env, where["start_menu"])
        self.key = f"{where['root']}\\{UNINSTALL_KEY}"
        self.other_key = f"{where['other_root']}\\{UNINSTALL_KEY}"
        self.host_dir = wine.host_path(self.prefix, self.install_dir)

    def shortcut_path(self, version):
        return f"{self.start_menu}\\Velbrina {version}.lnk"

    def kept(self):
        """The users' folders that an installation writes into, for drive_c_files."""
        return [os.path.dirname(self.host_dir), wine.host_path(self.prefix, self.start_menu)]


def command_line(program, *arguments):
    """wine's arguments for a Windows command line typed as it stands: wine puts a quoted
    argument in quotes, so one with blanks (as /D= and _?=, which NSIS reads unquoted to the end
    of the line) is given as its words."""
    words = [program]
    for argument in arguments:
        words += argument.split(" ") if argument.startswith(("/D=", "_?=")) else [argument]
    return [wine.WINE] + words


def run_setup(setup, where, words=None, env=None, switches=None, timeout=300):
    """The installer run in the installation's mode, silently (`switches`, "/S /MODE", first on
    its command line), with /D= and its folder, or with `words` in their place: wine's
    arguments as they stand (wine quotes one that holds a blank, as PowerShell does). Returns the
    finished process (status, output)."""
    if switches is None:
        switches = ["/S", "/" + where.mode]
    if words is None and where.folder_given:
        command = command_line(setup, *switches, "/D=" + where.folder_given)
    else:
        command = command_line(setup, *switches) + (words or [])
    return subprocess.run(command, env=env or where.env, capture_output=True, text=True,
                          timeout=timeout)


def install(setup, where):
    """The installer run silently in the mode, with /D= when a folder is given."""
    result = run_setup(setup, where)
    if result.returncode != 0:
        raise Failure(f"the installer ended with status {result.returncode}: "
                      f"{result.stdout}{result.stderr}")


def installed_files(where):
    found = set()
    for folder, _, files in os.walk(where.host_dir):
        for name in files:
            path = os.path.relpath(os.path.join(folder, name), where.host_dir)
            found.add(path.replace(os.sep, "/"))
    return found


def unpack_zip(zip_path, into):
    """The folder holding velbrina.exe, unpacked from the portable ZIP into `into`."""
    if not os.path.isfile(zip_path):
        raise Failure(f"{zip_path} does not exist (build the target velbrina_packages)")
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(into)
    folders = [name for name in os.listdir(into)
               if os.path.isfile(os.path.join(into, name, "velbrina.exe"))]
    if len(folders) != 1:
        raise Failure(f"the ZIP holds {os.listdir(into)}, not one folder with velbrina.exe")
    return os.path.join(into, folders[0])


def packaged_files(zip_path):
    with zipfile.ZipFile(zip_path) as archive:
        return {name.split("/", 1)[1] for name in archive.namelist()
                if "/" in name and not name.endswith("/")}


def check_installed(where, packaged, version):
    """The files, shortcut and entry of the installation, and no entry under the other root.
    Returns the shortcut's fields."""
    env = where.env
    if not os.path.isdir(where.host_dir):
        raise Failure(f"nothing was installed in {where.install_dir}")
    installed = installed_files(where)
    if installed != packaged | WRITTEN:
        raise Failure(f"installed in {where.install_dir}: {sorted(installed)}, expected the "
                      f"ZIP's files and {', '.join(sorted(WRITTEN))}")
    link = wine.host_path(where.prefix, where.shortcut_path(version))
    if not os.path.isfile(link):
        raise Failure(f"no shortcut {where.shortcut_path(version)}")
    shortcut = shortcut_fields(link)
    if shortcut.get("working_dir") != where.install_dir:
        raise Failure(f"the shortcut starts in {shortcut.get('working_dir')!r}, "
                      f"not {where.install_dir!r}")
    if (shortcut["target"] or "").lower() != (where.install_dir + "\\velbrina.exe").lower():
        raise Failure(f"the shortcut points at {shortcut['target']!r}")
    location = registry_value(env, where.key, "InstallLocation")
    if location != where.install_dir:
        raise Failure(f"{where.key} gives the install folder {location!r}")
    if registry_value(env, where.other_key, "InstallLocation") == where.install_dir:
        raise Failure(f"the installer wrote {where.other_key} as well")
    return shortcut


def uninstall(where, how):
    """Runs the installation's uninstaller: as the entry's QuietUninstallString says ("quiet",
    which waits for it and gives its status), or as a user starts it with /S and no mode
    ("plain": it copies itself to a temporary folder and returns at once, the copy works on).
    Returns the exit status."""
    program = where.install_dir + "\\uninstall.exe"
    if how == "quiet":
        quiet = registry_value(where.env, where.key, "QuietUninstallString")
        expected = f'"{program}" /S _?={where.install_dir}'
        if quiet != expected:
            raise Failure(f"the quiet uninstall command is {quiet!r}, expected {expected!r}")
        command = command_line(program, "/S", "_?=" + where.install_dir)
    else:
        command = command_line(program, "/S")
    result = subprocess.run(command, env=where.env, capture_output=True, text=True, timeout=300)
    return result.returncode


def wait_removed(where, version):
    """The folder, the shortcut and the entry must all go (the uninstaller's last step, removing
    itself, follows its end)."""
    end = time.monotonic() + 120
    while os.path.exists(where.host_dir) and time.monotonic() < end:
        time.sleep(0.2)
    if os.path.exists(where.host_dir):
        raise Failure(f"after uninstalling, {where.install_dir} still holds "
                      f"{sorted(installed_files(where))}")
    if os.path.exists(wine.host_path(where.prefix, where.shortcut_path(version))):
        raise Failure(f"after uninstalling, the shortcut {where.shortcut_path(version)} "
                      "is still there")
    if registry_has(where.env, where.key):
        raise Failure(f"after uninstalling, the entry {where.key} is still there")


TITLE = "Velbrina 2.25"


def start_program(where, env):
    """The installed program, started in its folder, once its window shows."""
    program = subprocess.Popen([wine.WINE, where.install_dir + "\\velbrina.exe"],
                               cwd=where.host_dir, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        return program, wait_window(TITLE, env, timeout=60)
    except Failure:
        program.kill()
        raise Failure("the installed program showed no window") from None


def close_program(program, window, env):
    close_window(window, env)
    program.wait(timeout=30)
    wine.end(program, "the installed program")


@contextlib.contextmanager
def holding(env, wintext, path, share=""):
    """`path` (as Windows names it) kept open by wintext.exe, shared with no one, as Windows keeps
    a running program's file (wine does not), or as `share` says ("r", "rw", "rwd": reading,
    writing, removing). A wintext.exe that ends without a word, neither "held" nor why it could
    not open the file (seen now and then under wine, as with the listing of installer_pages.py),
    is started again, up to four times; one that says it cannot open the file fails at once."""
    failures = []
    for _ in range(4):
        with subprocess.Popen([wine.WINE, wintext, "hold", path] + ([share] if share else []),
                              env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True) as holder:
            said = holder.stdout.readline().strip()
            if said == "held":
                try:
                    yield
                finally:
                    holder.stdin.close()
                    holder.wait(timeout=30)
                return
            holder.stdin.close()
            status = holder.wait(timeout=30)
            why = holder.stderr.read().strip()
        if said or why:
            raise Failure(f"wintext could not hold {path}: status {status}: {said} {why}")
        failures.append(f"status {status}, nothing said")
    raise Failure(f"wintext could not hold {path}, four times: " + "; ".join(failures))


def descriptor(env, wintext, path):
    """The owner and access list of `path` (as Windows names it) as wine reports them, in SDDL.
    wine keeps no access lists: it makes them from the Unix owner and mode, which it sets from
    the descriptor a folder is made with."""
    result = subprocess.run([wine.WINE, wintext, "sd", path], env=env, capture_output=True,
                            text=True, timeout=60)
    if result.returncode != 0:
        raise Failure(f"wintext cannot read the descriptor of {path}: {result.stderr}")
    return result.stdout.strip()
