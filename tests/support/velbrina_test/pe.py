"""The Windows programs and libraries of a package, and what osslsigncode finds wrong with one."""
import os
import re
import subprocess
import zipfile

from velbrina_test import Failure

# What osslsigncode says of a file without a signature whose checksum is right.
UNSIGNED = [re.compile(p) for p in (
    r"No signature found\.?", r"Unable to extract existing signature\.?",
    r"PE checksum\s*: [0-9A-F]{8}", r"Failed",
)]


def zip_programs(zip_path, folder):
    """The programs and libraries of the ZIP, unpacked into `folder`: (name in the ZIP, path)."""
    found = []
    try:
        with zipfile.ZipFile(zip_path) as archive:
            for name in archive.namelist():
                if name.lower().endswith((".exe", ".dll")):
                    path = os.path.join(folder, name.replace("/", "_"))
                    with open(path, "wb") as f:
                        f.write(archive.read(name))
                    found.append((name, path))
    except zipfile.BadZipFile as bad:
        raise Failure(f"{zip_path}: {bad}") from None
    if not found:
        raise Failure(f"{zip_path} holds no program")
    return found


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
