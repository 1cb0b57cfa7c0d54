#!/usr/bin/env python3
"""Test of the PE checksums of every Windows program and library shipped: those in the portable
ZIP, the installer and its uninstaller.

`osslsigncode verify` on each must find nothing wrong but, on a file that is not signed, the
missing signature: a checksum it computes otherwise ("invalid PE checksum") fails the test.

usage: pe_checksums.py ZIP SETUP UNINSTALLER"""
import os
import re
import subprocess
import sys
import tempfile
import zipfile

# What osslsigncode says of a file without a signature whose checksum is right.
UNSIGNED = [re.compile(p) for p in (
    r"No signature found\.?", r"Unable to extract existing signature\.?",
    r"PE checksum\s*: [0-9A-F]{8}", r"Failed",
)]


class Failure(Exception):
    pass


def problems(path):
    """What osslsigncode finds wrong with a file, a signature missing aside (None: nothing)."""
    result = subprocess.run(["osslsigncode", "verify", "-in", path], capture_output=True,
                            text=True, timeout=120)
    said = (result.stdout + result.stderr).strip()
    if "invalid PE checksum" in said or "Current PE checksum" in said:
        return said
    if result.returncode != 0:
        lines = [line.strip() for line in said.splitlines() if line.strip()]
        if not all(any(p.fullmatch(line) for p in UNSIGNED) for line in lines):
            return said
    return None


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


def main():
    zip_path, setup, uninstaller = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        try:
            files = shipped_programs(zip_path, folder)
            files += [(os.path.basename(p), p) for p in (setup, uninstaller)]
            wrong = [(name, problems(path)) for name, path in files]
            wrong = [(name, said) for name, said in wrong if said]
        except (Failure, OSError, zipfile.BadZipFile, subprocess.SubprocessError) as failure:
            print(f"pe_checksums: FAIL: {failure}", file=sys.stderr)
            return 1
    if wrong:
        for name, said in wrong:
            print(f"pe_checksums: FAIL: {name}:\n  " + "\n  ".join(said.splitlines()),
                  file=sys.stderr)
        print(f"pe_checksums: {len(wrong)} of {len(files)} files wrong", file=sys.stderr)
        return 1
    print(f"pe_checksums: pass ({len(files)} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
