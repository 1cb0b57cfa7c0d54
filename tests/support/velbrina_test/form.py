"""The form of the program's window filled in with real key presses, as a person using the
keyboard does, the declaration saved through Qt's save dialog, and the declaration then
expected."""
import os
import time

from velbrina_test import Failure
from velbrina_test.x11 import focus, keys, type_text, wait_window, window_gone

# What the tests enter, by item text (the shipped example, whose declaration DECLARATION holds);
# the keys to reach each item come from the database.
CHOICES = {
    "province": "MI",
    "boundary": "Esterno",
    "system": "Caldaia tradizionale a metano",
    "shutter_in": "Avv. alluminio, perm. media",
    "shutter_fin": "Avv. coibentato, perm. molto bassa",
    "frame": "PVC",
    "glass": "Doppio vetro 4-12-4",
}
SURFACE_KEYS = ["2", "comma", "8"]  # typed as "2,8", shown as 2.8, checked to 2.80
DECLARATION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                           "declaration.txt")


def list_index(db, column, table, item):
    rows = [r[0] for r in db.execute(f"SELECT {column} FROM {table}")]
    return rows.index(item)


def choose(env, db, what, column, table):
    """The focused list: Home to its first item, then Down to the item."""
    index = list_index(db, column, table, CHOICES[what])
    keys(env, "Home", *(["Down"] * index), delay=20)


def fill_in(env, db):
    """From the province list, which has the keyboard, every field of the form, then
    "Calcola" pressed."""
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


def save_as(env, path):
    """From "Calcola", where fill_in leaves the keyboard: on to "Salva", pressed, the path typed
    into Qt's save dialog ("Salva il file"), and the "File salvato" box closed with Return."""
    keys(env, "Tab", "Tab", "space")  # past "Pulisci" to "Salva", pressed
    dialog = wait_window("Salva il file", env)
    focus(dialog, env)
    keys(env, "ctrl+a")
    type_text(env, path)
    keys(env, "Return")
    saved = wait_window("File salvato", env)
    focus(saved, env)
    keys(env, "Return")
    window_gone(saved, env)


def expected_report(date):
    """The lines of the declaration of CHOICES saved on `date`: the shipped example's, which the
    C++ suites hold the window to as well (tests/data/declaration.txt)."""
    with open(DECLARATION, encoding="utf-8") as f:
        text = f.read()
    return text.replace("@DATA@", date.strftime("%d/%m/%Y")).split("\n")[:-1]


def check_declaration(path, date, line_end):
    """The file at `path` must hold the declaration expected on `date`, each line ended by
    `line_end` ("\n" on Linux, "\r\n" on Windows), in UTF-8, and nothing else."""
    expected = "".join(line + line_end for line in expected_report(date)).encode("utf-8")
    if not os.path.exists(path):
        raise Failure(f"the declaration was not saved as {path}")
    with open(path, "rb") as f:
        data = f.read()
    if data != expected:
        got, want = data.split(b"\n"), expected.split(b"\n")
        for i, (g, w) in enumerate(zip(got, want), 1):
            if g != w:
                raise Failure(f"line {i} of the declaration: {g!r}, expected {w!r}")
        raise Failure(f"the declaration is {len(data)} bytes, expected {len(expected)}")
