#!/usr/bin/env python3
"""End-to-end test of the portable ZIP under wine.

Unpacks velbrina-<version>-win64.zip into a new folder and starts velbrina.exe there as a
double-click in Explorer does (in its own folder, nothing else on the DLL search path). Drives the
window with real key presses (xdotool) through the same flow as the Linux end-to-end test, saves the
declaration through wine's save dialog, and compares the saved file byte for byte with the
expected text, CR LF after every line. Before that, with the profile's Documents folder renamed
to Documenti (as on an Italian desktop), Return in the dialog must save the proposed file in the
profile folder, never in the program's folder. Then closes the window as a window manager does and
expects exit status 0 and nothing printed (but for the warnings that only wine causes, listed in
velbrina_test/wine.py).

usage: e2e_zip.py WINE_DIR ZIP [LOCALE]
WINE_DIR is the folder that make_prefix.py prepared (a wine prefix with its X server). LOCALE
(default C.UTF-8) is given as LC_ALL, from which wine takes the Windows regional settings."""
import datetime
import os
import sqlite3
import subprocess
import sys
import tempfile

from velbrina_test import Failure, report, wine
from velbrina_test.form import CHOICES, check_declaration, fill_in
from velbrina_test.install import unpack_zip
from velbrina_test.x11 import close_window, focus, keys, type_text, wait_window, window_gone


def clear_name_field(env):
    """Empties the focused name field of wine's save dialog, which has no ctrl+A."""
    keys(env, "End", "shift+Home", "BackSpace")


def profile_folder(env):
    """The host folder of the user's profile in the prefix (C:\\users\\<user>)."""
    users = os.path.join(env["WINEPREFIX"], "drive_c", "users")
    profiles = [name for name in os.listdir(users) if name != "Public"]
    if len(profiles) != 1:
        raise Failure(f"the prefix has the profiles {profiles}, not one")
    return os.path.join(users, profiles[0])


def save_without_documents(env, folder, today):
    """With no Documents folder in the profile, the dialog starts in the profile folder with the
    proposed name: Return saves the declaration there, and nothing lands in the program's folder."""
    profile = profile_folder(env)
    documents, italian = os.path.join(profile, "Documents"), os.path.join(profile, "Documenti")
    proposed = os.path.join(profile, f"Chiusura_{CHOICES['province']}_{today.isoformat()}.txt")
    program_files = sorted(os.listdir(folder))
    os.rename(documents, italian)
    try:
        keys(env, "Tab", "Tab", "space")  # past "Pulisci" to "Salva", pressed
        dialog = wait_window("Salva il file", env, timeout=30)
        focus(dialog, env)
        keys(env, "Return")
        box = wait_window("File salvato", env, timeout=30)
        focus(box, env)
        keys(env, "Return")
        window_gone(box, env)
        added = sorted(set(os.listdir(folder)) - set(program_files))
        if added:
            raise Failure(f"the declaration was saved into the program's folder: {added}")
        check_declaration(proposed, today, "\r\n")
    finally:
        os.rename(italian, documents)
        if os.path.exists(proposed):
            os.remove(proposed)


def drive(env, folder, saved_dir, program):
    db = sqlite3.connect(f"file:{os.path.join(folder, 'velbrina.sqlite')}?mode=ro", uri=True)
    main = wait_window("Velbrina 2.25", env, timeout=60)
    focus(main, env)
    fill_in(env, db)
    today = datetime.date.today()
    save_without_documents(env, folder, today)

    focus(main, env)
    keys(env, "space")  # "Salva" has the keyboard again, pressed
    dialog = wait_window("Salva il file", env, timeout=30)
    focus(dialog, env)
    target = os.path.join(saved_dir, "dichiarazione firmata.txt")
    clear_name_field(env)
    type_text(env, wine.windows_path(target))
    keys(env, "Return")
    box = wait_window("File salvato", env, timeout=30)
    focus(box, env)
    keys(env, "Return")
    window_gone(box, env)

    check_declaration(target, today, "\r\n")

    close_window(main, env)
    program.wait(timeout=30)


def test(wine_dir, zip_path, locale):
    with tempfile.TemporaryDirectory(prefix="velbrina-zip-") as work:
        env = wine.environment(wine_dir)
        for name in [n for n in env if n.startswith("LC_") or n == "LANG"]:
            del env[name]
        env["LC_ALL"] = locale
        # Anywhere: a folder name with a blank and a letter outside ASCII.
        folder = unpack_zip(zip_path, os.path.join(work, "Programmi portatili è"))
        saved_dir = os.path.join(work, "saved")
        os.mkdir(saved_dir)
        program = subprocess.Popen([wine.WINE, os.path.join(folder, "velbrina.exe")],
                                   cwd=folder, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        try:
            drive(env, folder, saved_dir, program)
        except BaseException:
            shot = os.path.join(os.getcwd(), "e2e-zip-failure.png")
            subprocess.run(["import", "-window", "root", shot], env=env, capture_output=True)
            print(f"e2e_zip: screenshot in {shot}", file=sys.stderr)
            raise
        finally:
            wrong = wine.end(program, "the program")
        if wrong:
            raise Failure(wrong)


def main():
    wine_dir, zip_path = sys.argv[1:3]
    locale = sys.argv[3] if len(sys.argv) > 3 else "C.UTF-8"
    return report(f"e2e_zip ({locale})", test, wine_dir, zip_path, locale)


if __name__ == "__main__":
    sys.exit(main())
