"""The program started in the test's X server as a desktop session starts it, and what it must
do by the time it ends: end when its window is closed, with status 0, printing nothing."""
import contextlib
import os
import subprocess

from velbrina_test import Failure
from velbrina_test.x11 import close_window

# What a test's own environment may hold that a desktop session would set otherwise.
SESSION_VARIABLES = ("QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                     "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS")


def session_env(display, home, runtime, locale):
    """The environment of the test's, less SESSION_VARIABLES, with the X server DISPLAY, the
    home folder, the private runtime folder and the regional settings (LC_ALL) given."""
    env = {name: value for name, value in os.environ.items() if name not in SESSION_VARIABLES}
    env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=runtime, LC_ALL=locale)
    return env


@contextlib.contextmanager
def running(command, env, cwd):
    """The program started for the block. Should the block end with it still running, it is
    killed; should the block end without a failure, the program must have ended with status 0
    and printed nothing."""
    program = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        yield program
    finally:
        if program.poll() is None:
            program.kill()
        out, err = program.communicate(timeout=10)
    if program.returncode != 0:
        raise Failure(f"the program ended with status {program.returncode}:\n{err}")
    printed = [line for line in (out + err).splitlines() if line.strip()]
    if printed:
        raise Failure("the program printed:\n" + "\n".join(printed))


def close_and_wait(window, program, env):
    """The window closed as a window manager closes it; the program must then end."""
    close_window(window, env)
    try:
        program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end when its window was closed") from None
