"""The X server of a test: an Xvfb of its own, real key presses through XTEST (xdotool), the
windows on screen, and closing a window as a window manager does."""
import contextlib
import ctypes
import subprocess
import time

from velbrina_test import Failure


def run(*args, env, check=True, timeout=30):
    """The output of a command, stripped; with `check`, a status other than 0 fails."""
    result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


@contextlib.contextmanager
def xvfb():
    """A new X server for the block; yields its display (":N")."""
    server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp",
                               "-screen", "0", "1280x1024x24"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        number = server.stdout.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        yield ":" + number
    finally:
        server.terminate()
        server.wait(timeout=10)


def shown_windows(env):
    """(id, title) of every visible window that has a title."""
    found = []
    for window in run("xdotool", "search", "--onlyvisible", "--name", ".", env=env,
                      check=False).split():
        title = run("xdotool", "getwindowname", window, env=env, check=False)
        if title:
            found.append((window, title))
    return found


def shown_names(env):
    return [title for _, title in shown_windows(env)]


def wait_window(name, env, timeout=20.0, alone=False):
    """The id of the visible window with exactly this title. With `alone`, any other window
    shown meanwhile (a box before the main window) fails at once."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if alone:
            for window, title in shown_windows(env):
                if title != name:
                    raise Failure(f"a window {title!r} showed, waiting for {name!r}")
        out = run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", env=env,
                  check=False)
        if out:
            return out.splitlines()[-1]
        time.sleep(0.05)
    raise Failure(f"no window titled {name!r} appeared; on screen: {shown_names(env)}")


def window_gone(window, env, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        r = subprocess.run(["xdotool", "getwindowname", window], env=env, capture_output=True)
        visible = run("xdotool", "search", "--onlyvisible", "--name", ".*", env=env,
                      check=False).split()
        if r.returncode != 0 or window not in visible:
            return
        time.sleep(0.05)
    raise Failure(f"window {window} did not close")


def window_size(window, env):
    geometry = run("xdotool", "getwindowgeometry", "--shell", window, env=env)
    values = dict(line.split("=", 1) for line in geometry.splitlines())
    return int(values["WIDTH"]), int(values["HEIGHT"])


def focus(window, env):
    run("xdotool", "windowfocus", "--sync", window, env=env)
    time.sleep(0.15)


def keys(env, *names, delay=40):
    if names:
        run("xdotool", "key", "--delay", str(delay), *names, env=env)
        time.sleep(0.1)


def type_text(env, text):
    run("xdotool", "type", "--delay", "30", text, env=env)
    time.sleep(0.1)


class X11:
    """The few Xlib calls that xdotool lacks: closing a window as a window manager does."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    def __init__(self, display):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_long, ctypes.c_void_p]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure(f"cannot open display {display}")

    def delete_window(self, window):
        protocols = self.lib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        delete = self.lib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event = (ctypes.c_long * 24)()  # the size of an XEvent
        message = X11.ClientMessage.from_buffer(event)
        message.type = 33  # ClientMessage
        message.window = int(window)
        message.message_type = protocols
        message.format = 32
        message.data[0] = delete
        message.data[1] = 0  # CurrentTime
        self.lib.XSendEvent(self.display, int(window), 0, 0, ctypes.addressof(event))
        self.lib.XSync(self.display, 0)

    def close(self):
        self.lib.XCloseDisplay(self.display)


def close_window(window, env):
    """Asks the window to close (WM_DELETE_WINDOW), as a window manager does."""
    x = X11(env["DISPLAY"])
    try:
        x.delete_window(window)
    finally:
        x.close()
