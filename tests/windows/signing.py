#!/usr/bin/env python3
"""Test of the signed Windows files.

Makes a throw-away code-signing certificate with openssl, packs the Windows build with it, and
checks with `osslsigncode verify` against that certificate that velbrina.exe (in the ZIP), the
installer and the uninstaller carry a valid SHA-256 Authenticode signature and a right PE
checksum; a copy of each with one byte changed after signing must fail the check. The
certificate's password must appear nowhere in the build's output or in the build tree.

usage: signing.py BUILD_DIR
Leaves the build's packages signed with the throw-away certificate: pack again afterwards."""
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import zipfile

from velbrina_test import Failure, report


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def make_certificate(folder):
    """A self-signed code-signing certificate as a PKCS#12 file, its password in a file."""
    password = secrets.token_urlsafe(24)
    password_file = os.path.join(folder, "password")
    with open(os.open(password_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as f:
        f.write(password)
    key, cert, pfx = (os.path.join(folder, n) for n in ("key.pem", "cert.pem", "velbrina.pfx"))
    for command in (
            ["openssl", "req", "-x509", "-newkey", "rsa:3072", "-nodes", "-days", "2",
             "-subj", "/CN=Velbrina test signing", "-addext", "extendedKeyUsage=codeSigning",
             "-keyout", key, "-out", cert],
            ["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx,
             "-passout", "file:" + password_file]):
        result = run(*command)
        if result.returncode != 0:
            raise Failure(f"{' '.join(command[:2])} failed:\n{result.stderr}")
    return password, password_file, cert, pfx


def verify(path, cert):
    """osslsigncode's verdict on a file against the certificate: (passed, its output)."""
    result = run("osslsigncode", "verify", "-CAfile", cert, "-in", path)
    return result.returncode == 0, result.stdout + result.stderr


def changed_copy(path, folder):
    copy = os.path.join(folder, "changed-" + os.path.basename(path))
    shutil.copyfile(path, copy)
    with open(copy, "r+b") as f:
        f.seek(os.path.getsize(copy) // 2)
        byte = f.read(1)
        f.seek(-1, os.SEEK_CUR)
        f.write(bytes([byte[0] ^ 0xFF]))
    return copy


def files_holding(root, secret):
    needle = secret.encode()
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                if needle in f.read():
                    found.append(path)
    return found


def test(build, work):
    password, password_file, cert, pfx = make_certificate(work)
    env = dict(os.environ, VELBRINA_SIGN_PFX=pfx, VELBRINA_SIGN_PASSWORD_FILE=password_file)
    env.pop("VELBRINA_SIGN_TIMESTAMP_URL", None)  # no network here
    # Without its outputs, the packing runs again (and signs) whatever it ran before.
    shutil.rmtree(os.path.join(build, "packages"), ignore_errors=True)
    packed = run("cmake", "--build", build, "--target", "velbrina_packages", env=env)
    output = packed.stdout + packed.stderr
    if packed.returncode != 0:
        raise Failure(f"packing with a certificate failed:\n{output[-3000:]}")
    if password in output:
        raise Failure("the build printed the certificate's password")

    packages = os.path.join(build, "packages")
    names = sorted(os.listdir(packages))
    zip_name = next((n for n in names if n.endswith("-win64.zip")), None)
    setup = next((n for n in names if n.endswith("-setup.exe")), None)
    uninstaller = next((n for n in names if n.endswith("-uninstall.exe")), None)
    if not (zip_name and setup and uninstaller):
        raise Failure(f"the packages folder holds {names}")
    with zipfile.ZipFile(os.path.join(packages, zip_name)) as archive:
        member = next(n for n in archive.namelist() if n.endswith("/velbrina.exe"))
        program = os.path.join(work, "velbrina.exe")
        with open(program, "wb") as f:
            f.write(archive.read(member))

    for path in (program, os.path.join(packages, setup), os.path.join(packages, uninstaller)):
        name = os.path.basename(path)
        passed, said = verify(path, cert)
        if not passed:
            raise Failure(f"{name} does not verify against the certificate:\n{said}")
        if "sha256" not in said.lower():
            raise Failure(f"{name} is not signed with SHA-256:\n{said}")
        if "invalid PE checksum" in said:
            raise Failure(f"{name} is signed with a wrong PE checksum:\n{said}")
        passed, said = verify(changed_copy(path, work), cert)
        if passed:
            raise Failure(f"{name} with one byte changed after signing still verifies:\n{said}")
        print(f"signing: {name} signed, and fails the check once changed")

    holding = files_holding(build, password)
    if holding:
        raise Failure(f"the certificate's password is in the build tree: {holding}")


def main():
    build = sys.argv[1]
    work = tempfile.mkdtemp(prefix="velbrina-signing-")
    try:
        return report("signing", test, build, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
