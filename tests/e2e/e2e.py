#!/usr/bin/env python3
"""End-to-end test of Velbrina in a real X server.

Starts the built program under Xvfb in a temporary working folder (which is also its home
folder), drives it with real key presses sent through XTEST (xdotool), as a person using the
keyboard would: the province, environment and heating system, the surface typed with the comma
key, the shutter types, frame and glass, "Calcola", "Salva", a path typed into the save dialog,
and the "File salvato" box. Then it compares the saved declaration, line by line, with the text
expected, the shipped example's declaration (tests/data/declaration.txt). A click into the
surface field, an out-of-range surface and Tab must then show the "Errore di inserimento" box.
The window is closed as a window manager would (WM_DELETE_WINDOW) and the program must exit
with status 0 and print nothing. From its start the program must ignore SIGPIPE.

usage: e2e.py BIN_DIR [--screenshot FILE] [--runs N]
On failure a screenshot of the screen is kept in the working folder's parent as e2e-failure.png.
"""
import argparse
import datetime
import os
import shutil
import signal
import sqlite3
import sys
import tempfile
import time

from velbrina_test import Failure, report
from velbrina_test.form import check_declaration, fill_in, save_as
from velbrina_test.program import close_and_wait, running, session_env
from velbrina_test.x11 import focus, keys, run, wait_window, window_gone, window_size, xvfb

FILES = ["velbrina.sqlite", "app_icon.png", "Calculator.png", "pulisci.png", "salva.png"]


def one_run(bin_dir, work, screenshot, locale):
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "Documents"))
    for name in FILES:
        shutil.copy(os.path.join(bin_dir, name), home)

    with xvfb() as display:
        env = session_env(display, home, runtime, locale)
        with running([os.path.join(bin_dir, "velbrina")], env, home) as program:
            try:
                drive(env, home, program, screenshot)
            except BaseException:
                run("import", "-window", "root", os.path.join(work, "..", "e2e-failure.png"),
                    env=env, check=False)
                raise


def drive(env, home, program, screenshot):
    db = sqlite3.connect(f"file:{os.path.join(home, 'velbrina.sqlite')}?mode=ro", uri=True)
    main = wait_window("Velbrina 2.25", env)
    # From its start the program ignores SIGPIPE: a save to a pipe whose reader goes away ends
    # in the error box (tst_salva), not the program.
    with open(f"/proc/{program.pid}/status") as status:
        ignored = next(int(line.split()[1], 16) for line in status if line.startswith("SigIgn:"))
    if not ignored & (1 << (signal.SIGPIPE - 1)):
        raise Failure("the program does not ignore SIGPIPE: a reader that goes away would end it")
    focus(main, env)
    # The keyboard starts in the province list, the first widget of the form.
    fill_in(env, db)
    if screenshot:
        run("import", "-window", main, screenshot, env=env)

    target = os.path.join(home, "dichiarazione firmata.txt")
    today = datetime.date.today()
    save_as(env, target)
    check_declaration(target, today, "\n")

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

    close_and_wait(main, program, env)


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
            status = report(f"e2e run {n}", one_run, os.path.abspath(args.bin_dir), work,
                            args.screenshot, args.locale)
            if status:
                kept = os.path.join(os.getcwd(), "e2e-failure.png")
                if os.path.exists(os.path.join(parent, "e2e-failure.png")):
                    shutil.copy(os.path.join(parent, "e2e-failure.png"), kept)
                    print(f"e2e: screenshot kept in {kept}", file=sys.stderr)
                return status
    return 0


if __name__ == "__main__":
    sys.exit(main())
