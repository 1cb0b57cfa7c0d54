"""What the Windows tests share: a private wine prefix, an X server for it, and the environment
that runs a Windows program in them.

The prefix and the X server live in one folder (the "wine folder"): prefix/ is the wine prefix,
display holds the X display's name. tests/windows/make_prefix.py makes them,
tests/windows/stop.py ends them.
"""
import os
import re
import shutil
import subprocess
import time

from velbrina_test import Failure

WINE = "/usr/bin/wine"
WINESERVER = "/usr/bin/wineserver"


# Warnings Qt prints only because wine 8 lacks a Windows call: per-monitor DPI awareness (V2),
# non-client DPI scaling, and the icons of its own file dialog. The system's message at the end is
# in the language of the regional settings. Anything else a program prints is a failure.
WINE_ONLY_MESSAGES = [re.compile(p) for p in (
    r"^qt\.qpa\.windows: SetProcessDpiAwarenessContext"
    r"\(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2\) failed: COM error 0x57 +\(.+\)$",
    r"^EnableNonClientDpiScaling\(\) failed for HWND 0x[0-9a-f]+ \(120\) \(.+\)$",
    r"^QPixmap::fromWinHICON\(\), failed to GetIconInfo\(\) \(.+\)$",
)]


def printed_lines(text):
    """The non-empty lines of a program's output, less the wine-only warnings."""
    return [line for line in text.splitlines()
            if line.strip() and not any(p.match(line) for p in WINE_ONLY_MESSAGES)]


def end(program, what):
    """Ends `program` if it still runs and reaps it. Returns what was wrong with how it ended (a
    status other than 0, or anything printed but wine's own warnings), or None."""
    if program.poll() is None:
        program.kill()
    out, err = program.communicate(timeout=30)
    if program.returncode != 0:
        return f"{what} ended with status {program.returncode}:\n{err}"
    printed = printed_lines(out + err)
    if printed:
        return f"{what} printed:\n" + "\n".join(printed)
    return None


def windows_path(path):
    """A host path as a Windows program under wine sees it: on drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def host_path(prefix, path):
    """A C: path of the prefix (C:\\users\\...) as a host path."""
    drive, rest = path[0].lower(), path[2:].replace("\\", "/").lstrip("/")
    if drive != "c":
        raise Failure(f"not a path on drive C: {path}")
    return os.path.join(prefix, "drive_c", rest)


def environment(wine_dir, search_path=(), base=None):
    """The environment for a Windows program under wine in the wine folder.

    wine hands no QT_* variable to the program: each is given as WINEQT_* instead, which wine
    passes on as QT_*. Qt writes its messages to stderr, not to the debugger channel."""
    env = dict(os.environ if base is None else base)
    for name in [n for n in env if n.startswith("QT_")]:
        env["WINE" + name] = env.pop(name)
    env.update(
        WINEPREFIX=os.path.join(wine_dir, "prefix"),
        WINEDEBUG="-all",
        WINEDLLOVERRIDES="mscoree,mshtml=",
        WINEQT_FORCE_STDERR_LOGGING="1",
    )
    display_file = os.path.join(wine_dir, "display")
    if os.path.exists(display_file):
        with open(display_file) as f:
            env["DISPLAY"] = f.read().strip()
    if search_path:
        env["WINEPATH"] = ";".join(windows_path(p) for p in search_path)
    return env


def start_x_server(wine_dir):
    """Starts Xvfb for the wine folder and writes its display into display."""
    with open(os.path.join(wine_dir, "display.fd"), "w+") as out:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(out.fileno()), "-noreset", "-nolisten",
                                 "tcp", "-screen", "0", "1280x1024x24"],
                                pass_fds=(out.fileno(),), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        end = time.monotonic() + 20
        while time.monotonic() < end:
            out.seek(0)
            written = out.read()
            if written.endswith("\n"):
                number = written.strip()
                break
            time.sleep(0.05)
        else:
            raise Failure("Xvfb did not start")
    with open(os.path.join(wine_dir, "xvfb.pid"), "w") as f:
        f.write(f"{xvfb.pid}\n")
    with open(os.path.join(wine_dir, "display"), "w") as f:
        f.write(f":{number}\n")


def make_prefix(wine_dir):
    """A new wine prefix with an X server and a wine server that stays, its Desktop and
    Documents plain folders."""
    stop(wine_dir)
    shutil.rmtree(wine_dir, ignore_errors=True)
    os.makedirs(wine_dir)
    start_x_server(wine_dir)
    env = environment(wine_dir)
    result = subprocess.run([WINE, "wineboot", "-i"], env=env, capture_output=True, text=True,
                            timeout=300)
    if result.returncode != 0:
        raise Failure(f"wineboot failed: {result.stderr.strip()}")
    subprocess.run([WINESERVER, "-w"], env=env, timeout=300)
    # A wine server that stays until stop() ends it. Without one, each program started when none
    # runs starts one, which keeps that program's output pipes open until it ends, 3 s after its
    # last client: a test that reads a program's output waited that long for every program.
    # wine's own processes (services, the desktop), started by the first program, stay as long as
    # the server does, with that program's output: started here with none.
    for command in ([WINESERVER, "-p"], [WINE, "cmd", "/c", "exit"]):
        subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=60)
    # wine links the profile's Desktop, Documents and the like to the host's home folder: plain
    # folders keep the tests' files inside the prefix.
    users = os.path.join(env["WINEPREFIX"], "drive_c", "users")
    for user in os.listdir(users):
        for name in os.listdir(os.path.join(users, user)):
            path = os.path.join(users, user, name)
            if os.path.islink(path):
                os.remove(path)
                os.mkdir(path)


def stop(wine_dir):
    """Ends the prefix's wine processes and its X server."""
    prefix = os.path.join(wine_dir, "prefix")
    if os.path.isdir(prefix):
        subprocess.run([WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    pid_file = os.path.join(wine_dir, "xvfb.pid")
    if os.path.exists(pid_file):
        with open(pid_file) as f:
            pid = int(f.read())
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            pass
        os.remove(pid_file)
        os.remove(os.path.join(wine_dir, "display"))
