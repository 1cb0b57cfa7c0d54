"""What osslsigncode finds wrong with a Windows program or library."""
import re
import subprocess

# What osslsigncode says of a file without a signature whose checksum is right.
UNSIGNED = [re.compile(p) for p in (
    r"No signature found\.?", r"Unable to extract existing signature\.?",
    r"PE checksum\s*: [0-9A-F]{8}", r"Failed",
)]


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
