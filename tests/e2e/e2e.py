#!/usr/bin/env python3
"""End-to-end test of Velbrina in a real X server.

Starts the built program under Xvfb in a temporary working folder (which is also its home
folder), drives it with real key presses sent through XTEST (xdotool), as a person using the
keyboard would: the province, environment and heating system, the surface typed with the comma
key, the shutter types, frame and glass, "Calcola", "Salva", a path typed into the save dialog,
and the "File salvato" box. Then it compares the saved declaration, line by line, with the text
expected from the shipped database and a saving computed here independently. A click into the
surface field, an out-of-range surface and Tab must then show the "Errore di inserimento" box. The window is closed as a
window manager would (WM_DELETE_WINDOW) and the program must exit with status 0 and print nothing.

usage: e2e.py BIN_DIR [--screenshot FILE] [--runs N]
On failure a screenshot of the screen is kept in the working folder's parent as e2e-failure.png.
"""
import argparse
import ctypes
import datetime
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

FILES = ["velbrina.sqlite", "app_icon.png", "Calculator.png", "pulisci.png", "salva.png"]

# What the test enters, by item text; the keys to reach each item come from the database.
CHOICES = {
    "province": "MI",
    "boundary": "Esterno",
    "system": "Caldaia a condensazione a metano",
    "shutter_in": "Avv. PVC o legno, perm. elevata",
    "shutter_fin": "Avv. coibentato, perm. molto bassa",
    "frame": "Legno",
    "glass": "Doppio vetro 4-12-4",
}
SURFACE_KEYS = ["2", "comma", "8"]  # typed as "2,8", shown as 2.8, checked to 2.80
SURFACE_TEXT = "2.80"


class Failure(Exception):
    pass


def run(*args, env, check=True, timeout=30):
    result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


def wait_window(name, env, timeout=20.0):
    """The id of the visible window with exactly this title."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        out = run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", env=env,
                  check=False)
        if out:
            return out.splitlines()[-1]
        time.sleep(0.05)
    raise Failure(f"no window titled {name!r} appeared")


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


def list_index(db, column, table, item):
    rows = [r[0] for r in db.execute(f"SELECT {column} FROM {table}")]
    return rows.index(item)


def expected_report(db, date):
    def one(sql, key):
        return db.execute(sql, (key,)).fetchone()[0]

    r_in = one("SELECT [Resistenza supp] FROM Tabellatipochiusure WHERE [Tipo di chiusura] = ?",
               CHOICES["shutter_in"])
    r_fin = one("SELECT [Resistenza supp] FROM Tabellatipochiusurefinali "
                "WHERE [Tipo di chiusura] = ?", CHOICES["shutter_fin"])
    u = one("SELECT [Trasmittanza Infisso] FROM TabellaTelaioLegno WHERE [Tipo di vetro] = ?",
            CHOICES["glass"])
    gg = one("SELECT GradiGiorno FROM Provincie WHERE Provincia = ?", CHOICES["province"])
    k = one("SELECT Coeff FROM Ambiente WHERE Confine = ?", CHOICES["boundary"])
    eta = one("SELECT Rendim FROM TabellaRend WHERE [Impianto termico] = ?", CHOICES["system"])
    s = float(SURFACE_TEXT)
    u_in = 1 / (1 / u + r_in)
    u_fin = 1 / (1 / u + r_fin)
    c_in = 0.6 * u_in + 0.4 * u
    c_fin = 0.6 * u_fin + 0.4 * u
    net = s * (u - c_fin) * 0.0216 * k * gg * eta - s * (u - c_in) * 0.0216 * k * gg * eta
    saving = repr(float("%.2f" % net))
    return [
        "CHIUSURA OSCURANTE N:", "*" * 74, "DATI INSERITI:", "*" * 74, "",
        f"Provincia: {CHOICES['province']}",
        f"Tipo di generatore: {CHOICES['system']}",
        f"Superficie [m\u00b2]: {SURFACE_TEXT}",
        f"Trasmittanza Infisso [W/m\u00b2K]: {u!r}",
        f"Confine: {CHOICES['boundary']}",
        f"Tipo di chiusura oscurante iniziale: {CHOICES['shutter_in']}",
        f"Tipo di chiusura oscurante finale: {CHOICES['shutter_fin']}",
        f"Resistenza termica supplementare iniziale [m\u00b2K/W]: {r_in!r}",
        f"Resistenza termica supplementare finale [m\u00b2K/W]: {r_fin!r}",
        "_" * 76,
        f"Risparmio di energia primaria non rinnovabile [kWh/anno]: {saving}",
        "_" * 76,
        f"Data: {date.strftime('%d/%m/%Y')}", "",
        "Il dichiarante (timbro e firma)",
    ]


def choose(env, db, what, column, table):
    """The focused list: Home to its first item, then Down to the item."""
    index = list_index(db, column, table, CHOICES[what])
    keys(env, "Home", *(["Down"] * index), delay=20)


def one_run(bin_dir, work, screenshot, locale):
    env = dict(os.environ)
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "Documents"))
    for name in FILES:
        shutil.copy(os.path.join(bin_dir, name), home)
    for var in ("QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME",
                "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(var, None)
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime, LC_ALL=locale)

    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp",
                             "-screen", "0", "1280x1024x24"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    program = None
    try:
        display = ":" + xvfb.stdout.readline().strip()
        env["DISPLAY"] = display
        program = subprocess.Popen([os.path.join(bin_dir, "velbrina")], cwd=home, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            drive(env, home, program, screenshot)
        except BaseException:
            run("import", "-window", "root", os.path.join(work, "..", "e2e-failure.png"),
                env=env, check=False)
            raise
        finally:
            if program.poll() is None:
                program.kill()
            out, err = program.communicate(timeout=10)
        if program.returncode != 0:
            raise Failure(f"the program ended with status {program.returncode}:\n{err}")
        printed = [line for line in (out + err).splitlines() if line.strip()]
        if printed:
            raise Failure("the program printed:\n" + "\n".join(printed))
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=10)


def drive(env, home, program, screenshot):
    db = sqlite3.connect(f"file:{os.path.join(home, 'velbrina.sqlite')}?mode=ro", uri=True)
    main = wait_window("Velbrina 2.25", env)
    focus(main, env)
    # The keyboard starts in the province list, the first widget of the form.
    choose(env, db, "province", "Provincia", "Provincie")
    keys(env, "Tab")
    choose(env, db, "boundary", "Confine", "Ambiente")
    keys(env, "Tab")
    choose(env, db, "system", "[Impianto termico]", "TabellaRend")
    keys(env, "Tab", *SURFACE_KEYS, "Tab")
    choose(env, db, "shutter_in", "[Tipo di chiusura]", "Tabellatipochiusure")
    keys(env, "Tab")
    choose(env, db, "shutter_fin", "[Tipo di chiusura]", "Tabellatipochiusurefinali")
    keys(env, "Tab")  # the resistance fields are disabled: on to the frame
    choose(env, db, "frame", "[Tipo di telaio]", "[Tipo di telaio]")
    keys(env, "Tab")
    choose(env, db, "glass", "[Tipo di vetro]", "[Tipo di vetro]")
    keys(env, "Tab", "Tab", "space")  # past the check box to "Calcola", pressed
    time.sleep(0.3)
    if screenshot:
        run("import", "-window", main, screenshot, env=env)

    keys(env, "Tab", "Tab", "space")  # past "Pulisci" to "Salva", pressed
    dialog = wait_window("Salva il file", env)
    focus(dialog, env)
    target = os.path.join(home, "dichiarazione firmata.txt")
    today = datetime.date.today()
    keys(env, "ctrl+a")
    type_text(env, target)
    keys(env, "Return")
    saved = wait_window("File salvato", env)
    focus(saved, env)
    keys(env, "Return")
    window_gone(saved, env)

    if not os.path.exists(target):
        raise Failure("the declaration was not saved")
    with open(target, "rb") as f:
        data = f.read()
    lines = data.decode("utf-8").split("\n")
    if lines[-1] != "":
        raise Failure("the last line has no line end")
    expected = expected_report(db, today)
    if lines[:-1] != expected:
        for i, (got, want) in enumerate(zip(lines, expected), 1):
            if got != want:
                raise Failure(f"line {i} of the declaration: {got!r}, expected {want!r}")
        raise Failure(f"the declaration has {len(lines) - 1} lines, expected {len(expected)}")

    # A click into the surface field (right half of the fourth row of the form), an
    # out-of-range value, then Tab.
    focus(main, env)
    width, height = window_size(main, env)
    run("xdotool", "mousemove", "--window", main, str(int(width * 0.75)),
        str(int(height * 118 / 564)), "click", "1", env=env)
    time.sleep(0.2)
    keys(env, "ctrl+a", "1", "5", "0", "Tab")
    box = wait_window("Errore di inserimento", env)
    focus(box, env)
    keys(env, "Return")
    window_gone(box, env)

    x = X11(env["DISPLAY"])
    try:
        x.delete_window(main)
    finally:
        x.close()
    try:
        program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end when its window was closed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--screenshot")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--locale", default="C.UTF-8",
                        help="the regional settings the program runs under (LC_ALL)")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            print(f"e2e: {tool} is missing (scripts/setup installs it)", file=sys.stderr)
            return 1
    for n in range(1, args.runs + 1):
        with tempfile.TemporaryDirectory(prefix="velbrina-e2e-") as parent:
            work = os.path.join(parent, "run")
            os.makedirs(work)
            started = time.monotonic()
            try:
                one_run(os.path.abspath(args.bin_dir), work, args.screenshot, args.locale)
            except Failure as failure:
                kept = os.path.join(os.getcwd(), "e2e-failure.png")
                if os.path.exists(os.path.join(parent, "e2e-failure.png")):
                    shutil.copy(os.path.join(parent, "e2e-failure.png"), kept)
                    print(f"e2e: screenshot kept in {kept}", file=sys.stderr)
                print(f"e2e run {n}: FAIL: {failure}", file=sys.stderr)
                return 1
            print(f"e2e run {n}: pass ({time.monotonic() - started:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
