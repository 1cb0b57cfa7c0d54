#!/usr/bin/env python3
"""The installed program, its prefix moved elsewhere, started by an ordinary user from HOME.

Takes the prefix that install_layout.cmake left in WORK/prefix, moves it to a new folder and
starts the program there in a real X server (Xvfb) as the desktop menu does (the command of the
menu entry, found through PATH) and as a user typing `velbrina` does through a link in a folder
of their own. Each time the window "Velbrina 2.25" must be the only window that appears (a
missing database or image would first show a box), carry the window icon read from the data
folder and the class a desktop matches it to its menu entry with, and the program must exit
with status 0 and print nothing once the window is closed as a window manager closes it.

usage: installed_start.py WORK APP_ID USER_ID
"""
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from velbrina_test import Failure, report
from velbrina_test.asuser import as_user
from velbrina_test.x11 import close_window, run, shown_names, wait_window, window_gone, xvfb

TITLE = "Velbrina 2.25"


def make_dir(path, uid, mode=0o755):
    os.makedirs(path, mode=mode)
    os.chmod(path, mode)
    if os.getuid() == 0:
        os.chown(path, uid, uid)


def entry_key(desktop_file, key):
    for line in open(desktop_file, encoding="utf-8"):
        if line.startswith(key + "="):
            return line[len(key) + 1:].strip()
    raise Failure(f"{desktop_file} has no {key} line")


def xprop(window, prop, env):
    return run("xprop", "-id", window, prop, env=env, check=False)


def start_once(command, env, home, uid, wm_class_wanted):
    # A session of its own: what is left of it on a failure, the runner and the program, ends.
    program = subprocess.Popen(as_user(uid, command), cwd=home, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        try:
            window = wait_window(TITLE, env, timeout=10)
        except Failure:
            raise Failure(f"no window {TITLE!r}; on screen: {shown_names(env)}") from None
        time.sleep(0.3)  # a box opened at start-up would be on screen by now
        names = shown_names(env)
        if names != [TITLE]:
            raise Failure(f"windows on screen: {names}")
        if "_NET_WM_ICON(CARDINAL)" not in xprop(window, "_NET_WM_ICON", env):
            raise Failure("the window has no icon: app_icon.png was not found")
        # On X11 a desktop matches the window to its menu entry by the class.
        wm_class = xprop(window, "WM_CLASS", env)
        if f'"velbrina", "{wm_class_wanted}"' not in wm_class:
            raise Failure(f"{wm_class}, the menu entry has StartupWMClass={wm_class_wanted}")
        close_window(window, env)
        window_gone(window, env)
        out, err = program.communicate(timeout=10)
    finally:
        if program.poll() is None:
            os.killpg(program.pid, signal.SIGKILL)
            program.communicate()
    if program.returncode != 0:
        raise Failure(f"the program ended with status {program.returncode}:\n{err}")
    printed = [line for line in (out + err).splitlines() if line.strip()]
    if printed:
        raise Failure("the program printed:\n" + "\n".join(printed))


def main():
    work, app_id, uid = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if os.path.exists(os.path.join(work, "skipped")):
        print("installed_start: skipped, as install_layout was (the build is closed to others)")
        return 0
    return report("installed_start", test, work, app_id, uid)


def test(work, app_id, uid):
    prefix = os.path.join(work, "prefix")
    if not os.path.isdir(prefix):
        raise Failure(f"{prefix} is missing: install_layout must run first")
    # Outside the build tree, which may lie in a folder closed to other users.
    start = tempfile.mkdtemp(prefix="velbrina-start-")
    try:
        run_moved(prefix, start, app_id, uid)
    finally:
        shutil.rmtree(start, ignore_errors=True)


def run_moved(prefix, start, app_id, uid):
    os.chmod(start, 0o755)
    moved = os.path.join(start, "elsewhere", "velbrina")
    make_dir(os.path.dirname(moved), uid)
    # As the user moves their own files: mv keeps them theirs, on another file system too.
    subprocess.run(["mv", prefix, moved], check=True)
    home = os.path.join(start, "home")
    make_dir(home, uid, 0o700)
    runtime = os.path.join(start, "runtime")
    make_dir(runtime, uid, 0o700)
    links = os.path.join(home, "bin")
    make_dir(links, uid)
    os.symlink(os.path.join(moved, "bin", "velbrina"), os.path.join(links, "velbrina"))

    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "XDG_RUNTIME_DIR": runtime, "LC_ALL": "C.UTF-8",
           "XDG_DATA_DIRS": os.path.join(moved, "share") + ":/usr/share"}
    with xvfb() as display:
        env["DISPLAY"] = display
        entry = os.path.join(moved, "share", "applications", f"{app_id}.desktop")
        menu = shlex.split(entry_key(entry, "Exec"))
        wm_class = entry_key(entry, "StartupWMClass")
        ways = {
            "menu entry": (menu, os.path.join(moved, "bin")),
            "velbrina typed, through a link in ~/bin": (["velbrina"], links),
        }
        for way, (command, path) in ways.items():
            way_env = dict(env, PATH=path + ":" + env["PATH"])
            try:
                start_once(command, way_env, home, uid, wm_class)
            except Failure as failure:
                raise Failure(f"{way}: {failure}") from None
            print(f"{way}: started from HOME, one window, closed with status 0")


if __name__ == "__main__":
    sys.exit(main())
