#!/usr/bin/env python3
"""Test of the installer's and the uninstaller's pages as a user goes through them, under wine's
Italian regional settings.

The installer, started with /D= (a folder with a blank and an accented letter), is driven page by
page: each page's title and every text it shows (labels, buttons, the folder field) must be the
expected Italian ones; the folder page must show the folder given in either mode. The folder is
there already, empty: for all users, Installa brings the box that says why such a folder is
refused (as wine reports it, its owner is the account, not Administrators) and leads back to the
folder page; the mode page is then answered "Solo per me". The folder then holds another
program's file: Installa brings the box that names the folder and leads back to the folder
page; once the file is gone Installa installs. Installed again while the program runs, Installa
brings the box "Velbrina è ancora aperto" (Riprova, Annulla): Annulla stops it (status 3) with no
file written; the next time, Riprova, once the program is closed, installs. Then the installed
program is started and the uninstaller is
opened as a double-click opens it (no switch): its pages likewise, and pressing Disinstalla
while the program runs must bring the box that says so (its title, text and buttons Riprova and
Annulla). Annulla stops it with everything left in place; opened again, once the program is
closed Riprova goes on and removes the folder, the shortcut and the entry.

The texts are read from the windows' controls by wintext.exe (WM_GETTEXT), which also presses
the buttons.

usage: installer_pages.py WINE_DIR SETUP ZIP WINTEXT"""
import json
import os
import re
import subprocess
import sys
import time

from velbrina_test import Failure, install, report, wine
from velbrina_test.install import close_program, start_program

FOLDER = "C:\\Programmi è\\Velbrina"
NAME = "Velbrina 2.25"
SETUP = f"Installazione di {NAME}"
UNINSTALL = f"Disinstallazione di {NAME}"
BRANDING = NAME
# Each page: its title, and every text it shows but the licence's and the install details
# (in no particular order). A pattern where the text holds a number that varies.
SPACE_REQUIRED = re.compile(r"Spazio richiesto: \d+(\.\d+)? MB")
SPACE_AVAILABLE = re.compile(r"Spazio disponibile: \d+(\.\d+)? [KMG]B")
PAGES = {
    "licence": (f"{SETUP}: Accordo di licenza", [
        "Leggi la licenza prima di procedere con l'installazione di Velbrina 2.25. Se accetti "
        "le condizioni della licenza, seleziona 'Accetto'.",
        "&Accetto", "Annulla", BRANDING]),
    "mode": (f"{SETUP}: Modalità installazione", [
        "Velbrina può essere installato per tutti gli utenti di questo computer o solo per te.",
        "Per tutti gli utenti (in Programmi)", "Solo per me ({user})",
        "< &Indietro", "&Avanti >", "Annulla", BRANDING]),
    "folder": (f"{SETUP}: Cartella installazione", [
        "Questa procedura installerà Velbrina 2.25 in questa cartella.\r\nPer installare in una "
        "cartella diversa, seleziona 'Sfoglia' e scegli un'altra cartella.\r\nPer avviare "
        "l'installazione, seleziona 'Installa'.",
        "Cartella destinazione", FOLDER, "S&foglia...", SPACE_REQUIRED, SPACE_AVAILABLE,
        "< &Indietro", "Ins&talla", "Annulla", BRANDING]),
    "installed": (f"{SETUP}: Installazione completata", [
        "Installazione completata", "< &Indietro", "&Fine", "Annulla", BRANDING]),
    "install_stopped": (f"{SETUP}: Installazione interrotta", [
        "Installazione interrotta: i file di Velbrina sono ancora in uso.", "< &Indietro",
        "&Fine", "Annulla", BRANDING]),
    "confirm": (f"{UNINSTALL}: Conferma", [
        "Velbrina 2.25 verrà disinstallato da questa cartella.\r\nPer avviare la "
        "disinstallazione, seleziona 'Disinstalla'.",
        "Rimozione da:", FOLDER, "&Disinstalla", "Annulla", BRANDING]),
    "stopped": (f"{UNINSTALL}: Disinstallazione interrotta", [
        "Disinstallazione interrotta: i file di Velbrina sono ancora in uso.", "< &Indietro",
        "&Fine", "Annulla", BRANDING]),
    "uninstalled": (f"{UNINSTALL}: Disinstallazione completata", [
        "Disinstallazione completata", "< &Indietro", "&Fine", "Annulla", BRANDING]),
}
# The boxes of the installer: a folder that holds files it did not write, the program running.
# The button of an MB_OK box is the system's own ("Ok" in wine's Italian, "OK" in Windows').
FOREIGN = (SETUP, [
    f"La cartella\r\n{FOLDER}\r\ncontiene già dei file che non sono stati installati da "
    "Velbrina, fra cui «Qt6Core.dll». Per non sovrascriverli né cancellarli poi "
    "disinstallando, scegli una cartella vuota o nuova.", "Ok"])
RIGHTS = (SETUP, [
    f"La cartella\r\n{FOLDER}\r\nesiste già e potrebbe essere cambiata da altri utenti: per "
    "tutti gli utenti, fuori da Programmi, Velbrina si installa in una cartella nuova, che crea "
    "con i diritti di Programmi (solo gli amministratori e il sistema possono cambiarla), oppure "
    "in una cartella vuota di proprietà degli amministratori o del sistema, che nessun altro può "
    "cambiare. Scegli una cartella nuova.", "Ok"])
SETUP_IN_USE = (SETUP, [
    "Velbrina è ancora aperto.\r\nChiudi il programma e scegli Riprova, oppure scegli Annulla "
    "per interrompere l’installazione senza cambiare nulla.", "&Riprova", "Annulla"])
IN_USE = (UNINSTALL, [
    "Velbrina è ancora aperto.\r\nChiudi il programma e scegli Riprova, oppure scegli Annulla "
    "per lasciarlo installato.", "&Riprova", "Annulla"])
# Controls whose text is no page text: the licence itself, the icon, the details list.
NOT_TEXT = ("RichEdit20W", "RichEdit20A", "SysListView32", "msctls_progress32")


class Desktop:
    """The windows on the prefix's desktop, through wintext.exe."""

    def __init__(self, env, wintext):
        self.env, self.wintext = env, wintext

    def windows(self):
        """Every visible top-level window with its controls. A listing that does not end in
        15 s, or fails (both seen now and then under wine, while the installer makes its first
        window), is tried again, up to four times."""
        failures = []
        for _ in range(4):
            try:
                result = subprocess.run([wine.WINE, self.wintext, "list"], env=self.env,
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=15)
            except subprocess.TimeoutExpired:
                failures.append("it did not end in 15 s")
                continue
            if result.returncode != 0:
                failures.append(f"status {result.returncode}: "
                                + result.stderr.decode(errors="replace").strip())
                continue
            return [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()
                    if line]
        raise Failure("wintext list failed four times: " + "; ".join(failures))

    def wait(self, title, timeout=60):
        """The window of that title, once it is there."""
        end = time.monotonic() + timeout
        seen = None
        while time.monotonic() < end:
            for window in self.windows():
                if window["title"] == title:
                    return window
                if window["title"].startswith((SETUP, UNINSTALL)):
                    seen = window["title"]
            time.sleep(0.2)
        raise Failure(f"no window {title!r} (last seen: {seen!r})")

    def click(self, window, text, timeout=30):
        """Presses the window's button of that text, once it is enabled (a page enables its
        buttons a moment after it shows its title)."""
        end = time.monotonic() + timeout
        while True:
            button = next((c for c in window["controls"] if c["class"] == "Button"
                           and c["text"] == text and c["visible"]), None)
            if button is None:
                raise Failure(f"{window['title']!r} has no button {text!r}")
            if button["enabled"]:
                break
            if time.monotonic() > end:
                raise Failure(f"the button {text!r} of {window['title']!r} stays disabled")
            time.sleep(0.2)
            window = next((w for w in self.windows() if w["hwnd"] == window["hwnd"]), window)
        subprocess.run([wine.WINE, self.wintext, "click", str(button["hwnd"])], env=self.env,
                       stdin=subprocess.DEVNULL, check=True, capture_output=True, timeout=60)


def shown_texts(window):
    """The texts that a window shows: its visible controls', less the icon's."""
    texts = []
    for control in window["controls"]:
        if not control["visible"] or control["class"] in NOT_TEXT or not control["text"]:
            continue
        if control["class"] == "Static" and control["text"].startswith("\uffff"):
            continue  # an icon, named by its resource number
        texts.append(control["text"])
    return texts


def check_page(window, expected_title, expected, **names):
    if window["title"] != expected_title:
        raise Failure(f"the window is titled {window['title']!r}, not {expected_title!r}")
    left = shown_texts(window)
    missing = []
    for text in expected:
        if isinstance(text, str):
            text = text.format(**names)
            match = next((t for t in left if t == text), None)
        else:
            match = next((t for t in left if text.fullmatch(t)), None)
        if match is None:
            missing.append(text if isinstance(text, str) else text.pattern)
        else:
            left.remove(match)
    if missing or left:
        raise Failure(f"{expected_title!r}: missing {missing}, not expected {left}")


def page(desktop, name, **names):
    """The page once it shows its title and its texts: a page that has just come sets its
    texts one after another (the last status line after the title)."""
    title, expected = PAGES[name]
    end = time.monotonic() + 30
    while True:
        window = desktop.wait(title)
        try:
            check_page(window, title, expected, **names)
            return window
        except Failure:
            if time.monotonic() > end:
                raise
        time.sleep(0.2)


def test(wine_dir, setup, zip_path, wintext):
    base = dict(os.environ, LC_ALL="it_IT.UTF-8", LANG="it_IT.UTF-8")
    env = wine.environment(wine_dir, base=base)
    desktop = Desktop(env, wintext)
    packaged = install.packaged_files(zip_path)
    version = os.path.basename(zip_path).split("-")[1]
    where = install.Installation(env, "CurrentUser", FOLDER)
    os.makedirs(os.path.dirname(where.host_dir), exist_ok=True)
    user = subprocess.run([wine.WINE, "cmd", "/c", "echo", "%USERNAME%"], env=env,
                          capture_output=True, text=True, timeout=60).stdout.strip()

    foreign = os.path.join(where.host_dir, "Qt6Core.dll")
    os.makedirs(where.host_dir)

    def to_folder_page(for_all=None):
        """The installer started with /D=, through its licence and mode pages; `for_all` is
        called on the folder page for all users."""
        running = subprocess.Popen(install.command_line(setup, "/D=" + FOLDER), env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        desktop.click(page(desktop, "licence"), "&Accetto")
        # The folder given is kept in either mode, and when the mode is changed.
        mode = page(desktop, "mode", user=user)
        desktop.click(mode, "Per tutti gli utenti (in Programmi)")
        desktop.click(mode, "&Avanti >")
        folder_page = page(desktop, "folder")
        if for_all:
            folder_page = for_all(folder_page)
        desktop.click(folder_page, "< &Indietro")
        mode = page(desktop, "mode", user=user)
        desktop.click(mode, f"Solo per me ({user})")
        desktop.click(mode, "&Avanti >")
        return running

    def installed(running):
        desktop.click(page(desktop, "installed"), "&Fine")
        running.wait(timeout=60)
        if running.returncode != 0:
            raise Failure(f"the installer ended with status {running.returncode}")
        install.check_installed(where, packaged, version)

    def refused_for_all(folder_page):
        desktop.click(folder_page, "Ins&talla")
        box = desktop.wait(RIGHTS[0])
        check_page(box, *RIGHTS)
        desktop.click(box, "Ok")
        return page(desktop, "folder")

    running = to_folder_page(refused_for_all)
    try:
        if os.listdir(where.host_dir):
            raise Failure(f"the installer wrote {os.listdir(where.host_dir)} before its box")
        with open(foreign, "wb") as f:
            f.write(b"another Qt\r\n")
        desktop.click(page(desktop, "folder"), "Ins&talla")
        box = desktop.wait(FOREIGN[0])
        check_page(box, *FOREIGN)
        desktop.click(box, "Ok")
        folder_page = page(desktop, "folder")
        with open(foreign, "rb") as f:
            if f.read() != b"another Qt\r\n":
                raise Failure(f"the installer changed {foreign} before its box")
        os.remove(foreign)
        desktop.click(folder_page, "Ins&talla")
        installed(running)
    finally:
        if running.poll() is None:
            running.kill()

    program, window = start_program(where, env)
    running = None
    try:
        # An earlier time on every file shows a file written anew (the package's files carry the
        # release time).
        for path in install.installed_files(where):
            os.utime(os.path.join(where.host_dir, path), ns=(10**18, 10**18))
        before = {path: os.stat(os.path.join(where.host_dir, path)).st_mtime_ns
                  for path in install.installed_files(where)}
        running = to_folder_page()
        desktop.click(page(desktop, "folder"), "Ins&talla")
        box = desktop.wait(SETUP_IN_USE[0])
        check_page(box, *SETUP_IN_USE)
        desktop.click(box, "Annulla")
        # Stopped, NSIS leaves only Annulla enabled, to close.
        desktop.click(page(desktop, "install_stopped"), "Annulla")
        running.wait(timeout=60)
        if running.returncode != 3:
            raise Failure(f"stopped, the installer ended with status {running.returncode}")
        after = {path: os.stat(os.path.join(where.host_dir, path)).st_mtime_ns
                 for path in install.installed_files(where)}
        if after != before:
            raise Failure("stopped, the installer wrote "
                          f"{sorted(p for p in after if after[p] != before.get(p))}")

        running = to_folder_page()
        desktop.click(page(desktop, "folder"), "Ins&talla")
        box = desktop.wait(SETUP_IN_USE[0])
        check_page(box, *SETUP_IN_USE)
    finally:
        close_program(program, window, env)
        if running is not None and running.poll() is not None:
            raise Failure(f"the installer ended with status {running.returncode} before Riprova")
    try:
        desktop.click(box, "&Riprova")
        installed(running)
    finally:
        if running.poll() is None:
            running.kill()

    # As a double-click starts it: it copies itself to a temporary folder and returns (the copy
    # would hold a pipe open).
    double_click = [wine.WINE, where.install_dir + "\\uninstall.exe"]
    program, window = start_program(where, env)
    try:
        subprocess.run(double_click, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        desktop.click(page(desktop, "confirm"), "&Disinstalla")
        box = desktop.wait(IN_USE[0])
        check_page(box, *IN_USE)
        desktop.click(box, "Annulla")
        # Stopped, NSIS leaves only Annulla enabled, to close.
        desktop.click(page(desktop, "stopped"), "Annulla")
        install.check_installed(where, packaged, version)

        subprocess.run(double_click, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        desktop.click(page(desktop, "confirm"), "&Disinstalla")
        box = desktop.wait(IN_USE[0])
        check_page(box, *IN_USE)
    finally:
        close_program(program, window, env)
    desktop.click(box, "&Riprova")
    desktop.click(page(desktop, "uninstalled"), "&Fine")
    install.wait_removed(where, version)


def main():
    return report("installer_pages", test, *sys.argv[1:5])


if __name__ == "__main__":
    sys.exit(main())
