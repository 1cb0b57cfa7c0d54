#!/usr/bin/env python3
"""Test of the signed Windows files.

Makes a throw-away code-signing certificate with openssl and starts a time-stamping server on
127.0.0.1 (openssl ts behind a small HTTP server, with a throw-away certificate of its own),
packs the Windows build with both, and checks with `osslsigncode verify` against those
certificates that every program and DLL shipped (in the ZIP, in the installer and in the
uninstaller, the NSIS plug-ins they carry among them, as 7-Zip unpacks them), the installer and
the uninstaller carry a valid SHA-256 Authenticode signature, time-stamped by that server, and
a right PE checksum; a copy of each with one byte changed after signing must fail the check. The
certificate's password must appear nowhere in the build's output or in the build tree.
Then the signing script, given a server that gives no time stamp, must fail and leave the file it
was to sign as it was.

usage: signing.py BUILD_DIR
Leaves the build's packages signed with the throw-away certificate: pack again afterwards."""
import http.server
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import threading
import traceback

from velbrina_test import Failure, report
from velbrina_test.pe import zip_programs

SIGN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "windows",
                    "sign")

# The settings of openssl ts as the test's time-stamping authority.
TSA_CONFIG = """[ tsa ]
default_tsa = velbrina
[ velbrina ]
serial = {folder}/serial
crypto_device = builtin
signer_cert = {folder}/cert.pem
signer_key = {folder}/key.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.0.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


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


class TimeStampServer:
    """An RFC 3161 time-stamping server on 127.0.0.1 with a throw-away certificate: each request
    is answered by openssl ts."""

    def __init__(self, folder):
        os.mkdir(folder)
        self.cert = os.path.join(folder, "cert.pem")
        result = run("openssl", "req", "-x509", "-newkey", "rsa:3072", "-nodes", "-days", "2",
                     "-subj", "/CN=Velbrina test time stamps",
                     "-addext", "extendedKeyUsage=critical,timeStamping",
                     "-keyout", os.path.join(folder, "key.pem"), "-out", self.cert)
        if result.returncode != 0:
            raise Failure(f"openssl req failed for the time-stamping server:\n{result.stderr}")
        config = os.path.join(folder, "tsa.cnf")
        with open(config, "w") as f:
            f.write(TSA_CONFIG.format(folder=folder))
        self.failures = []
        self.refuse = False  # True: every request answered with an error
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                if server.refuse:
                    # The status alone, in one write: a client that reads the status and closes
                    # (osslsigncode does) would leave a body to write to a closed connection.
                    self.send_response(503)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                with tempfile.TemporaryDirectory(dir=folder) as request:
                    query_file = os.path.join(request, "query.tsq")
                    reply_file = os.path.join(request, "reply.tsr")
                    with open(query_file, "wb") as f:
                        f.write(query)
                    result = run("openssl", "ts", "-reply", "-config", config, "-queryfile",
                                 query_file, "-out", reply_file)
                    if result.returncode != 0:
                        server.failures.append(result.stderr)
                        self.send_error(500)
                        return
                    with open(reply_file, "rb") as f:
                        reply = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        class Server(http.server.HTTPServer):
            def handle_error(self, request, client_address):
                """What went wrong with a request is the test's failure, not a traceback on the
                terminal; a client that hung up first is none."""
                if not isinstance(sys.exc_info()[1], ConnectionError):
                    server.failures.append(traceback.format_exc())

        self.http = Server(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.http.server_address[1]}/"
        self.thread = threading.Thread(target=self.http.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.http.shutdown()
        self.http.server_close()


def verify(path, cert, tsa_cert):
    """osslsigncode's verdict on a file against the certificates: (passed, its output)."""
    result = run("osslsigncode", "verify", "-CAfile", cert, "-TSA-CAfile", tsa_cert, "-in", path)
    return result.returncode == 0, result.stdout + result.stderr


def unpacked_programs(path, folder):
    """The programs and DLLs an NSIS installer or uninstaller carries, as 7-Zip unpacks them."""
    result = run("7zz", "x", "-y", f"-o{folder}", path)
    if result.returncode != 0:
        raise Failure(f"7zz cannot unpack {path}:\n{result.stdout}{result.stderr}")
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            if name.lower().endswith((".exe", ".dll")):
                inside = os.path.relpath(os.path.join(root, name), folder)
                found.append((f"{os.path.basename(path)}: {inside}", os.path.join(root, name)))
    if not any("$PLUGINSDIR" in name for name, _ in found):
        raise Failure(f"7zz finds no NSIS plug-in in {path}")
    return found


def signature_problem(path, cert, server, work):
    """What is wrong with the file's signature and time stamp, or None."""
    passed, said = verify(path, cert, server.cert)
    lines = [line.strip() for line in said.splitlines() if line.strip()]
    if not passed:
        return "does not verify against the certificate: " + " / ".join(lines[-3:])
    if "sha256" not in said.lower():
        return "is not signed with SHA-256: " + " / ".join(lines)
    if "invalid PE checksum" in said:
        return "is signed with a wrong PE checksum: " + " / ".join(lines)
    if ("Timestamp Server Signature verification: ok" not in said
            or "Issuer: /CN=Velbrina test time stamps" not in said):
        return (f"is not time-stamped by {server.url}: "
                + " / ".join(line for line in lines if "imestamp" in line))
    passed, said = verify(changed_copy(path, work), cert, server.cert)
    if passed:
        return "still verifies with one byte changed after signing"
    return None


def unstamped_refused(env, server, signed, work):
    """The signing script, given a time-stamping server that answers with an error, must fail and
    leave the file it was to sign unchanged: a file signed without its time stamp is no release."""
    unsigned = os.path.join(work, "unsigned.exe")
    result = run("osslsigncode", "remove-signature", "-in", signed, "-out", unsigned)
    if result.returncode != 0:
        raise Failure(f"osslsigncode cannot remove the signature of {signed}:\n{result.stderr}")
    with open(unsigned, "rb") as f:
        before = f.read()
    server.refuse = True
    try:
        result = run(SIGN, unsigned, env=env)
    finally:
        server.refuse = False
    with open(unsigned, "rb") as f:
        changed = f.read() != before
    left = [n for n in os.listdir(work) if n.startswith("unsigned.exe.")]
    if result.returncode == 0 or changed or left:
        raise Failure(f"with a time-stamping server that answers with an error, sign ended with "
                      f"status {result.returncode}, {'changed' if changed else 'kept'} the file "
                      f"and left {left}:\n{result.stderr}")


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


def check(build, work, server):
    password, password_file, cert, pfx = make_certificate(work)
    env = dict(os.environ, VELBRINA_SIGN_PFX=pfx, VELBRINA_SIGN_PASSWORD_FILE=password_file,
               VELBRINA_SIGN_TIMESTAMP_URL=server.url)
    # Without its outputs, the packing runs again (and signs) whatever it ran before.
    shutil.rmtree(os.path.join(build, "packages"), ignore_errors=True)
    packed = run("cmake", "--build", build, "--target", "velbrina_packages", env=env)
    output = packed.stdout + packed.stderr
    if packed.returncode != 0 or server.failures:
        raise Failure(f"packing with a certificate failed:\n{output[-3000:]}"
                      + "".join(server.failures))
    if password in output:
        raise Failure("the build printed the certificate's password")

    packages = os.path.join(build, "packages")
    names = sorted(os.listdir(packages))
    zip_name = next((n for n in names if n.endswith("-win64.zip")), None)
    setup = next((n for n in names if n.endswith("-setup.exe")), None)
    uninstaller = next((n for n in names if n.endswith("-uninstall.exe")), None)
    if not (zip_name and setup and uninstaller):
        raise Failure(f"the packages folder holds {names}")
    setup, uninstaller = os.path.join(packages, setup), os.path.join(packages, uninstaller)
    files = [(os.path.basename(p), p) for p in (setup, uninstaller)]
    files += zip_programs(os.path.join(packages, zip_name), work)
    files += unpacked_programs(setup, os.path.join(work, "setup"))
    files += unpacked_programs(uninstaller, os.path.join(work, "uninstaller"))

    wrong = [(name, problem) for name, path in files
             for problem in [signature_problem(path, cert, server, work)] if problem]
    if wrong:
        raise Failure(f"{len(wrong)} of {len(files)} files:\n"
                      + "\n".join(f"{name}: {problem}" for name, problem in wrong))

    holding = files_holding(build, password)
    if holding:
        raise Failure(f"the certificate's password is in the build tree: {holding}")
    unstamped_refused(env, server, setup, work)
    if server.failures:
        raise Failure("the time-stamping server failed:\n" + "".join(server.failures))
    return f"{len(files)} files signed and time-stamped, each failing the check once changed"


def test(build, work):
    server = TimeStampServer(os.path.join(work, "tsa"))
    try:
        return check(build, work, server)
    finally:
        server.close()


def main():
    build = sys.argv[1]
    work = tempfile.mkdtemp(prefix="velbrina-signing-")
    try:
        return report("signing", test, build, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
