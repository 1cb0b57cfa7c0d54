#!/usr/bin/env python3
"""Test of the PE checksums of every Windows program and library shipped: those in the portable
ZIP, the installer and its uninstaller.

`osslsigncode verify` on each must find nothing wrong but, on a file that is not signed, the
missing signature: a checksum it computes otherwise ("invalid PE checksum") fails the test.

usage: pe_checksums.py ZIP SETUP UNINSTALLER"""
import os
import sys
import tempfile
import zipfile

from velbrina_test import Failure, report
from velbrina_test.pe import problems


def shipped_programs(zip_path, folder):
    """The programs and libraries of the ZIP, unpacked into `folder`."""
    found = []
    with zipfile.ZipFile(zip_path) as archive:
        for name in archive.namelist():
            if name.lower().endswith((".exe", ".dll")):
                path = os.path.join(folder, name.replace("/", "_"))
                with open(path, "wb") as f:
                    f.write(archive.read(name))
                found.append((name, path))
    if not found:
        raise Failure(f"{zip_path} holds no program")
    return found


def test(zip_path, setup, uninstaller):
    with tempfile.TemporaryDirectory() as folder:
        try:
            files = shipped_programs(zip_path, folder)
        except zipfile.BadZipFile as bad:
            raise Failure(f"{zip_path}: {bad}") from None
        files += [(os.path.basename(p), p) for p in (setup, uninstaller)]
        wrong = [(name, problems(path)) for name, path in files]
        wrong = [(name, said) for name, said in wrong if said]
    if wrong:
        raise Failure("\n".join(f"{name}:\n  " + "\n  ".join(said.splitlines())
                                for name, said in wrong)
                      + f"\n{len(wrong)} of {len(files)} files wrong")
    return f"{len(files)} files"


def main():
    return report("pe_checksums", test, *sys.argv[1:4])


if __name__ == "__main__":
    sys.exit(main())
