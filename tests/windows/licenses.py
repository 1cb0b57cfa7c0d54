#!/usr/bin/env python3
"""Test of the licence notes and the sources text in the portable ZIP (the installer installs the
same files: installer.py holds the installed folder to the ZIP's list).

Checks that the ZIP's folder holds LICENSE, the program's, and licenses/ with exactly
COMPONENTS.txt and the licence texts of packaging/windows/licenses/, each as it is in the source
tree; that COMPONENTS.txt names every .exe and .dll of the ZIP and no file the ZIP lacks (but
the installer's uninstall.exe); that
every licence text it names is in licenses/ and every text there is named; that every
version in it was filled in; and that FONTI.txt beside velbrina.exe is the text that
scripts/make-reference-sql.py makes of the table Fonti of the ZIP's velbrina.sqlite.

usage: licenses.py ZIP SOURCE_DIR"""
import os
import re
import sys
import tempfile
import zipfile

from velbrina_test import Failure, report
from velbrina_test.components import listed_files
from velbrina_test.generators import generator

# The Debian source packages the shipped files are built from.
SOURCE_PACKAGES = {"qt6-base", "sqlite3", "gcc-mingw-w64", "mingw-w64", "nsis"}
# The .txt files COMPONENTS.txt names that are not licence texts.
NOT_LICENCE_TEXTS = {"COMPONENTS.txt", "FONTI.txt"}
# Listed, and written by the installer only: installer.py checks it in the installed folder.
INSTALLED_ONLY = {"uninstall.exe"}


def check_sources_text(read, source_dir):
    """Whether the ZIP's FONTI.txt is the text of the table Fonti of the ZIP's database."""
    make = generator("reference-sql", source_dir)
    with tempfile.TemporaryDirectory() as folder:
        database = os.path.join(folder, "velbrina.sqlite")
        with open(database, "wb") as f:
            f.write(read("velbrina.sqlite"))
        expected = make.database_sources_text(database)
    if read("FONTI.txt") != expected.encode("utf-8"):
        raise Failure("the ZIP's FONTI.txt is not the text of the table Fonti of its "
                      "velbrina.sqlite")


def test(zip_path, source_dir):
    texts_dir = os.path.join(source_dir, "packaging", "windows", "licenses")
    with zipfile.ZipFile(zip_path) as archive:
        # The package is one folder, velbrina-<version>/.
        files = {name.split("/", 1)[1]: name for name in archive.namelist()
                 if "/" in name and not name.endswith("/")}

        def read(name):
            if name not in files:
                raise Failure(f"the ZIP has no {name}")
            return archive.read(files[name])

        with open(os.path.join(source_dir, "LICENSE"), "rb") as f:
            if read("LICENSE") != f.read():
                raise Failure("the ZIP's LICENSE is not the program's LICENSE")

        texts = sorted(os.listdir(texts_dir))
        shipped = {n.split("/", 1)[1] for n in files if n.startswith("licenses/")}
        expected = set(texts) | {"COMPONENTS.txt"}
        if shipped != expected:
            raise Failure(f"licenses/ in the ZIP lacks {sorted(expected - shipped)} and holds "
                          f"{sorted(shipped - expected)} besides")
        for text in texts:
            with open(os.path.join(texts_dir, text), "rb") as f:
                if read("licenses/" + text) != f.read():
                    raise Failure(f"licenses/{text} in the ZIP differs from {texts_dir}/{text}")

        components = read("licenses/COMPONENTS.txt").decode("utf-8")
        check_sources_text(read, source_dir)

    listed = listed_files(components)
    programs = {n for n in files if n.lower().endswith((".exe", ".dll"))}
    if programs - listed:
        raise Failure(f"COMPONENTS.txt does not list {sorted(programs - listed)}")
    absent = listed - set(files) - {"LICENSE", "licenses/*.txt"} - INSTALLED_ONLY
    if absent:
        raise Failure(f"COMPONENTS.txt lists {sorted(absent)}, which the ZIP does not hold")

    named = set(re.findall(r"\b[\w.+-]+\.txt\b", components)) - NOT_LICENCE_TEXTS
    if named - set(texts):
        raise Failure(f"COMPONENTS.txt names {sorted(named - set(texts))}, not in licenses/")
    if set(texts) - named:
        raise Failure(f"licenses/ holds {sorted(set(texts) - named)}, which COMPONENTS.txt "
                      "names for nothing")

    # Each source package is named with its version: apt-get source <package>=<version>.
    fetches = re.findall(r"^ +apt-get source (\S*)$", components, re.M)
    versions = dict(f.split("=", 1) for f in fetches if "=" in f)
    blank = [f for f in fetches if not re.fullmatch(r"[a-z0-9.+-]+=[0-9][\w.+~:-]*", f)]
    if blank or not SOURCE_PACKAGES <= set(versions) or re.search(r"@\w+@", components):
        raise Failure(f"COMPONENTS.txt names its source packages as {fetches}, expected "
                      f"each of {sorted(SOURCE_PACKAGES)} with its version")


def main():
    zip_path, source_dir = sys.argv[1:3]
    if not os.path.isfile(zip_path):
        print(f"licenses: {zip_path} does not exist (build the target velbrina_packages)",
              file=sys.stderr)
        return 1
    return report("licenses", test, zip_path, source_dir)


if __name__ == "__main__":
    sys.exit(main())
