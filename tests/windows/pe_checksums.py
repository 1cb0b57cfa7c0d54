#!/usr/bin/env python3
"""Test of the PE checksums of every Windows program and library shipped: those in the portable
ZIP, the installer and its uninstaller.

`osslsigncode verify` on each must find nothing wrong but, on a file that is not signed, the
missing signature: a checksum it computes otherwise ("invalid PE checksum") fails the test.

usage: pe_checksums.py ZIP SETUP UNINSTALLER"""
import os
import sys
import tempfile

from velbrina_test import Failure, report
from velbrina_test.pe import problems, zip_programs


def test(zip_path, setup, uninstaller):
    with tempfile.TemporaryDirectory() as folder:
        files = zip_programs(zip_path, folder)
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
