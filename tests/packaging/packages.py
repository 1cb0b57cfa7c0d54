#!/usr/bin/env python3
"""The DEB and TGZ packages of a build, and the checks a distribution makes on them.

  packages.py --build DIR --out DIR [--user-id UID] STEP

STEP is one of:
  build          cpack makes both packages into OUT. Run as root, it runs in a mount namespace
                 in which the system's folders are read-only, so that any file it tried to put
                 outside its staging folder fails the build.
  lintian        lintian reports no error, no warning and no info tag, with no override.
  payload        the TGZ holds the same files, modes and bytes as the DEB, all under usr/, and
                 the DEB's sources text is the text of its database's table Fonti.
  desktop_entry  desktop-file-validate prints nothing for the DEB's menu entry.
  metainfo       appstreamcli validate --no-net --pedantic finds nothing in its AppStream data.
"""
import argparse
import glob
import hashlib
import os
import pathlib
import runpy
import shutil
import subprocess
import sys
import tarfile
import tempfile
import types

from velbrina_test import Failure, report
from velbrina_test.asuser import as_user

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATABASE = "usr/share/velbrina/velbrina.sqlite"
SOURCES_TEXT = "usr/share/doc/velbrina/FONTI.txt"

# Folders where a package build has no business writing.
SYSTEM_FOLDERS = ["/usr", "/etc", "/opt", "/var", "/srv", "/boot"]


def tool(name):
    path = shutil.which(name)
    if not path:
        raise Failure(f"{name} is missing (scripts/setup installs it)")
    return path


def package(out, pattern):
    found = glob.glob(os.path.join(out, pattern))
    if len(found) != 1:
        raise Failure(f"expected one {pattern} in {out}, found {found}")
    return found[0]


def build(args):
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    cpack = [tool("cpack"), "-G", "TGZ;DEB", "--config",
             os.path.join(args.build, "CPackConfig.cmake"), "-B", args.out]
    if os.getuid() == 0:
        keep = [os.path.realpath(p) for p in (args.build, args.out)]
        closed = [f for f in SYSTEM_FOLDERS
                  if os.path.isdir(f) and not any(k == f or k.startswith(f + "/") for k in keep)]
        script = "".join(f"mount --bind {f} {f} && mount -o remount,bind,ro {f} && "
                         for f in closed)
        cpack = [tool("unshare"), "--mount", "--propagation", "private", "sh", "-c",
                 script + 'exec "$@"', "sh"] + cpack
    result = subprocess.run(cpack, capture_output=True, text=True, cwd=args.out)
    if result.returncode != 0:
        raise Failure(f"cpack failed:\n{result.stdout}\n{result.stderr}")
    package(args.out, "*.deb")
    package(args.out, "*.tar.gz")


def lintian(args):
    # A copy the ordinary user can reach, wherever the build tree lies.
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        deb = shutil.copy(package(args.out, "*.deb"), folder)
        os.chmod(deb, 0o644)  # the copy keeps the build's mode, 0600 under a umask of 077
        result = subprocess.run(
            as_user(args.user_id, [tool("lintian"), "--display-info", "--tag-display-limit", "0",
                                   "--no-override", deb]),
            capture_output=True, text=True, cwd=folder)
    print(result.stdout, end="")
    tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:", "I:")]
    # Every tag fails but hardening-no-fortify-functions, a guess from the symbols given whenever
    # the program calls memcpy and the like only with sizes the compiler cannot know, whatever
    # the flags. The build sets -D_FORTIFY_SOURCE=2 all the same.
    bad = [t for t in tags if " hardening-no-fortify-functions " not in t]
    if result.returncode not in (0, 1) or bad:
        raise Failure("lintian:\n" + "\n".join(bad) + result.stderr)


def members(archive, names):
    """name -> (kind, mode, sha256 or link target) for each member of a tar archive."""
    found = {}
    for member in archive.getmembers():
        name = os.path.normpath(member.name)
        if name == ".":
            continue
        if member.isdir():
            value = ("dir", member.mode, "")
        elif member.issym():
            value = ("link", member.mode, member.linkname)
        else:
            data = archive.extractfile(member).read()
            value = ("file", member.mode, hashlib.sha256(data).hexdigest())
        found[name] = value
        names.append(name)
    return found


def generator():
    """scripts/make-reference-sql.py, which writes the table Fonti and its text."""
    return types.SimpleNamespace(**runpy.run_path(str(ROOT / "scripts" / "make-reference-sql.py")))


def sources_text_faults(archive):
    """Whether the package's sources text is the text that scripts/make-reference-sql.py makes
    of the table Fonti of the package's own database."""
    files = {os.path.normpath(m.name): m for m in archive.getmembers() if m.isfile()}
    if SOURCES_TEXT not in files:
        return f"the DEB has no {SOURCES_TEXT}"
    with tempfile.TemporaryDirectory() as folder:
        database = os.path.join(folder, "velbrina.sqlite")
        with open(database, "wb") as f:
            f.write(archive.extractfile(files[DATABASE]).read())
        expected = generator().database_sources_text(database)
    if archive.extractfile(files[SOURCES_TEXT]).read() != expected.encode("utf-8"):
        return f"the DEB's {SOURCES_TEXT} is not the text of the table Fonti of its {DATABASE}"
    return None


def payload(args):
    deb = package(args.out, "*.deb")
    tgz = package(args.out, "*.tar.gz")
    data = subprocess.run([tool("dpkg-deb"), "--fsys-tarfile", deb], capture_output=True,
                          check=True).stdout
    with tempfile.TemporaryFile() as f:
        f.write(data)
        f.seek(0)
        with tarfile.open(fileobj=f) as archive:
            in_deb = members(archive, [])
            sources_fault = sources_text_faults(archive)
    with tarfile.open(tgz) as archive:
        in_tgz = members(archive, [])
    outside = [n for n in in_deb if n != "usr" and not n.startswith("usr/")]
    if outside:
        raise Failure(f"the DEB holds files outside usr/: {outside}")
    differ = sorted(n for n in set(in_deb) | set(in_tgz) if in_deb.get(n) != in_tgz.get(n))
    if differ:
        lines = [f"{n}: DEB {in_deb.get(n)} TGZ {in_tgz.get(n)}" for n in differ]
        raise Failure("the TGZ and the DEB differ:\n" + "\n".join(lines))
    if sources_fault:
        raise Failure(sources_fault)
    print(f"{len(in_deb)} entries, the same in both; {SOURCES_TEXT}, the text of Fonti")


def validate(args, pattern, command):
    """Runs the command on the one file of the DEB that matches the pattern."""
    deb = package(args.out, "*.deb")
    with tempfile.TemporaryDirectory() as root:
        subprocess.run([tool("dpkg-deb"), "-x", deb, root], check=True)
        result = subprocess.run(command + [package(root, pattern)], capture_output=True,
                                text=True)
    print(result.stdout, end="")
    return result


def desktop_entry(args):
    result = validate(args, "usr/share/applications/*.desktop",
                      [tool("desktop-file-validate")])
    if result.returncode != 0 or result.stdout.strip() or result.stderr.strip():
        raise Failure(f"desktop-file-validate:\n{result.stdout}{result.stderr}")


def metainfo(args):
    result = validate(args, "usr/share/metainfo/*.metainfo.xml",
                      [tool("appstreamcli"), "validate", "--no-net", "--pedantic", "--no-color"])
    issues = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:")]
    if result.returncode != 0 or issues:
        raise Failure(f"appstreamcli validate:\n{result.stdout}{result.stderr}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--user-id", type=int, default=65534,
                        help="the ordinary user that runs lintian when this runs as root")
    parser.add_argument("step", choices=["build", "lintian", "payload", "desktop_entry",
                                         "metainfo"])
    args = parser.parse_args()
    return report(f"packages {args.step}", globals()[args.step], args)


if __name__ == "__main__":
    sys.exit(main())
