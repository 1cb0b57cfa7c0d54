#!/usr/bin/env python3
"""The Debian packages and the TGZ, and the checks a distribution makes on them.

  packages.py --out DIR [--user-id UID] STEP

STEP is one of:
  build          dpkg-buildpackage makes the source package, the DEB and its -dbgsym DEB into
                 OUT from a copy of the work tree, and the TGZ is made beside them
                 (scripts/lib/release.sh, as scripts/release does). Run as root, it runs in a
                 mount namespace in which the system's folders are read-only, so that any file
                 it tried to put outside OUT fails the build. The .changes, what an upload
                 carries, lists the source package, the two DEBs and the .buildinfo, and no TGZ.
  lintian        lintian --pedantic on the .changes (the source package, the DEB and the -dbgsym
                 DEB) reports no error, warning, info or pedantic tag; each override in debian/
                 gives its reason in a comment above it.
  blhc           blhc finds every one of Debian's build flags in every compile and link line.
  payload        the TGZ holds the same files, modes and bytes as the DEB, all under usr/, but
                 the lintian overrides, which only the DEB has; the DEB's sources text is the
                 text of its database's table Fonti.
  manual         the DEB's manual pages, English and Italian (man -L it velbrina), its FONTI.txt
                 and the README's Italian part give the same formula of the saving.
  desktop_entry  desktop-file-validate prints nothing for the DEB's menu entry.
  metainfo       appstreamcli validate --no-net --pedantic finds nothing in its AppStream data.
  homepage       the packages built into OUT (without their tests) with a home page, ending in
                 /, as scripts/release builds them: the .dsc, and so every rebuild from it, and
                 the DEB name it, and the AppStream data names it and its screenshot (one slash
                 before screenshot.png) and passes appstreamcli; a home page that is not an
                 http(s) URL, or would end its field, is refused before anything is built.
"""
import argparse
import contextlib
import glob
import gzip
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
import tempfile

from velbrina_test import Failure, report
from velbrina_test.asuser import as_user
from velbrina_test.generators import generator

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATABASE = "usr/share/velbrina/velbrina.sqlite"
SOURCES_TEXT = "usr/share/doc/velbrina/FONTI.txt"
# What lintian reads of an installed package: the DEB's alone, not the TGZ's.
LINTIAN_FOLDER = "usr/share/lintian"

# The maintainer of the packages the tests build, unless DEBEMAIL names one.
TEST_MAINTAINER = ("Velbrina Test", "velbrina-test@example.org")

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


def build_packages(out, **environment):
    """velbrina_debian_packages OUT as scripts/release runs it, with these variables set too:
    the finished process."""
    out = os.path.realpath(out)
    command = [tool("bash"), "-c", 'source scripts/lib/release.sh && velbrina_debian_packages "$1"',
               "build", out]
    if os.getuid() == 0:
        closed = [f for f in SYSTEM_FOLDERS
                  if os.path.isdir(f) and not (out == f or out.startswith(f + "/"))]
        script = "".join(f"mount --bind {f} {f} && mount -o remount,bind,ro {f} && "
                         for f in closed)
        command = [tool("unshare"), "--mount", "--propagation", "private", "sh", "-c",
                   script + 'exec "$@"', "sh"] + command
    # The maintainer the build would take from the account running the tests (root@host in CI)
    # is not one lintian accepts; DEBFULLNAME and DEBEMAIL, when set, are taken as they are.
    env = dict(os.environ)
    if not env.get("DEBEMAIL"):
        env.update(DEBFULLNAME=TEST_MAINTAINER[0], DEBEMAIL=TEST_MAINTAINER[1])
    env.update(environment)
    return subprocess.run(command, capture_output=True, text=True, cwd=ROOT, env=env)


def build(args):
    result = build_packages(args.out)
    print(result.stdout, end="")
    if result.returncode != 0:
        raise Failure(f"the package build failed:\n{result.stdout}\n{result.stderr}")
    upload = [os.path.basename(package(args.out, pattern))
              for pattern in ("*.dsc", "*.tar.xz", "velbrina_*.deb", "velbrina-dbgsym_*.deb",
                              "*.buildinfo")]
    package(args.out, "*-Linux.tar.gz")
    listed = changes_files(package(args.out, "*.changes"))
    if sorted(listed) != sorted(upload):
        raise Failure(f"the .changes lists {sorted(listed)}, expected {sorted(upload)}")


def changes_files(changes):
    """The names of the files a .changes lists (its Files field)."""
    with open(changes, encoding="utf-8") as f:
        return [line.split()[-1] for line in f.read().split("\nFiles:\n")[1].splitlines()
                if line.startswith(" ")]


def override_faults(text, name):
    """The overrides of a lintian-overrides file that no comment line directly above explains."""
    faults, explained = [], False
    for line in text.splitlines():
        if line.startswith("#"):
            explained = True
        elif line.strip():
            if not explained:
                faults.append(f"{name}: no reason given for the override {line!r}")
        else:
            explained = False
    return faults


def lintian(args):
    changes = package(args.out, "*.changes")
    faults = []
    for name in sorted(glob.glob(str(ROOT / "debian" / "*lintian-overrides")) +
                       glob.glob(str(ROOT / "debian" / "source" / "lintian-overrides"))):
        faults += override_faults(pathlib.Path(name).read_text(encoding="utf-8"), name)
    # Copies the ordinary user can reach, wherever the build tree lies.
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        for name in [os.path.basename(changes)] + changes_files(changes):
            copy = shutil.copy(os.path.join(args.out, name), folder)
            os.chmod(copy, 0o644)  # a copy keeps the build's mode, 0600 under a umask of 077
        result = subprocess.run(
            as_user(args.user_id, [tool("lintian"), "--pedantic", "--display-info",
                                   "--tag-display-limit", "0",
                                   os.path.join(folder, os.path.basename(changes))]),
            capture_output=True, text=True, cwd=folder)
    print(result.stdout, end="")
    faults += [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:")]
    if result.returncode != 0 or faults:
        raise Failure("lintian:\n" + "\n".join(faults) + result.stderr)


def blhc(args):
    result = subprocess.run([tool("blhc"), os.path.join(args.out, "build.log")],
                            capture_output=True, text=True)
    print(result.stdout, end="")
    if result.returncode != 0 or result.stdout.strip():
        raise Failure(f"blhc:\n{result.stdout}{result.stderr}")
    print("blhc: every compile and link line has Debian's build flags")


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
        expected = generator("reference-sql").database_sources_text(database)
    if archive.extractfile(files[SOURCES_TEXT]).read() != expected.encode("utf-8"):
        return f"the DEB's {SOURCES_TEXT} is not the text of the table Fonti of its {DATABASE}"
    return None


@contextlib.contextmanager
def deb_data(args):
    """The files of the DEB as an open tar archive."""
    deb = package(args.out, "velbrina_*.deb")
    data = subprocess.run([tool("dpkg-deb"), "--fsys-tarfile", deb], capture_output=True,
                          check=True).stdout
    with tempfile.TemporaryFile() as f:
        f.write(data)
        f.seek(0)
        with tarfile.open(fileobj=f) as archive:
            yield archive


def payload(args):
    tgz = package(args.out, "*-Linux.tar.gz")
    with deb_data(args) as archive:
        in_deb = members(archive, [])
        sources_fault = sources_text_faults(archive)
    with tarfile.open(tgz) as archive:
        in_tgz = members(archive, [])
    outside = [n for n in in_deb if n != "usr" and not n.startswith("usr/")]
    if outside:
        raise Failure(f"the DEB holds files outside usr/: {outside}")
    overrides = f"{LINTIAN_FOLDER}/overrides/velbrina"
    if overrides not in in_deb:
        raise Failure(f"the DEB has no {overrides}")
    in_deb = {n: v for n, v in in_deb.items()
              if n != LINTIAN_FOLDER and not n.startswith(LINTIAN_FOLDER + "/")}
    differ = sorted(n for n in set(in_deb) | set(in_tgz) if in_deb.get(n) != in_tgz.get(n))
    if differ:
        lines = [f"{n}: DEB {in_deb.get(n)} TGZ {in_tgz.get(n)}" for n in differ]
        raise Failure("the TGZ and the DEB differ:\n" + "\n".join(lines))
    if sources_fault:
        raise Failure(sources_fault)
    print(f"{len(in_deb)} entries, the same in both but {LINTIAN_FOLDER}; {SOURCES_TEXT}, "
          "the text of Fonti")


MANUALS = {"usr/share/man/man1/velbrina.1.gz": "en", "usr/share/man/it/man1/velbrina.1.gz": "it"}


def formula_lines(text, start, end):
    """The lines from the first that begins with START to the first after it that begins with
    END, each with its blanks folded and the minus and multiplication signs as plain text."""
    lines = [" ".join(line.replace("\\(mu", "×").replace("\\-", "-").replace("−", "-").split())
             for line in text.splitlines()]
    first = next((i for i, line in enumerate(lines) if line.startswith(start)), None)
    if first is None:
        return []
    last = next(i for i, line in enumerate(lines[first:], first) if line.startswith(end))
    return lines[first:last + 1]


def manual(args):
    with deb_data(args) as archive:
        files = {os.path.normpath(m.name): m for m in archive.getmembers() if m.isfile()}
        missing = [n for n in list(MANUALS) + [SOURCES_TEXT] if n not in files]
        if missing:
            raise Failure(f"the DEB has no {missing}")
        texts = {n: archive.extractfile(files[n]).read() for n in list(MANUALS) + [SOURCES_TEXT]}
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    readme = readme[readme.index("## Come si calcola il risparmio"):]
    expected = formula_lines(texts[SOURCES_TEXT].decode("utf-8"), "U_in ", "Risparmio ")
    if len(expected) != 7:
        raise Failure(f"{SOURCES_TEXT} gives no formula of seven lines: {expected}")
    found = {"README.md": formula_lines(readme, "U_in ", "Risparmio ")}
    for name, language in MANUALS.items():
        page = gzip.decompress(texts[name]).decode("utf-8")
        if language == "en":
            page = page.replace("Saving", "Risparmio").replace("kWh/year", "kWh/anno")
        found[name] = formula_lines(page, "U_in ", "Risparmio ")
    differ = [f"{name}:\n  " + "\n  ".join(lines) for name, lines in found.items()
              if lines != expected]
    if differ:
        raise Failure(f"the formula differs from that of {SOURCES_TEXT}:\n  " +
                      "\n  ".join(expected) + "\n" + "\n".join(differ))
    print(f"the same formula in {SOURCES_TEXT}, README.md and the manual pages "
          f"({', '.join(MANUALS)})")


def validate(args, pattern, command):
    """Runs the command on the one file of the DEB that matches the pattern."""
    deb = package(args.out, "velbrina_*.deb")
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
    if result.returncode != 0 or metainfo_issues(result.stdout):
        raise Failure(f"appstreamcli validate:\n{result.stdout}{result.stderr}")


def metainfo_issues(output):
    return [line for line in output.splitlines() if line[:2] in ("E:", "W:", "I:", "P:")]


HOMEPAGE = "https://velbrina.example.org/"
# Each refused before anything is built: not http(s), or text that would end the field.
NOT_HOMEPAGES = ["ftp://velbrina.example.org/", "velbrina.example.org",
                 "https://velbrina.example.org/\nMaintainer: Someone <s@example.org>",
                 "https://velbrina.example.org/a b", "https://velbrina.example.org/?a=1&b=2"]


def homepage(args):
    for url in NOT_HOMEPAGES:
        out = os.path.join(args.out, "refused")
        result = build_packages(out, VELBRINA_HOMEPAGE=url)
        if result.returncode == 0 or "VELBRINA_HOMEPAGE is not an http or https URL" not in \
                result.stderr or os.path.exists(out):
            raise Failure(f"the home page {url!r} was not refused before the build: "
                          f"status {result.returncode}\n{result.stdout}{result.stderr}")
    # Built as scripts/release builds with a home page, without the tests, which it changes
    # nothing of.
    result = build_packages(args.out, VELBRINA_HOMEPAGE=HOMEPAGE,
                            DEB_BUILD_OPTIONS=os.environ.get("DEB_BUILD_OPTIONS", "") + " nocheck")
    if result.returncode != 0:
        raise Failure(f"the package build failed:\n{result.stdout}\n{result.stderr}")
    faults = []
    with open(package(args.out, "*.dsc"), encoding="utf-8") as f:
        if f"\nHomepage: {HOMEPAGE}\n" not in f.read():
            faults.append("the .dsc has no Homepage field: a rebuild from it has no home page")
    deb = package(args.out, "velbrina_*.deb")
    field = subprocess.run([tool("dpkg-deb"), "--field", deb, "Homepage"], capture_output=True,
                           text=True, check=True).stdout.strip()
    if field != HOMEPAGE:
        faults.append(f"the DEB's Homepage is {field!r}")
    result = validate(args, "usr/share/metainfo/*.metainfo.xml",
                      [tool("appstreamcli"), "validate", "--no-net", "--pedantic", "--no-color"])
    if result.returncode != 0 or metainfo_issues(result.stdout):
        faults.append(f"appstreamcli validate:\n{result.stdout}{result.stderr}")
    with deb_data(args) as archive:
        name = next(n for n in archive.getnames() if n.endswith(".metainfo.xml"))
        text = archive.extractfile(name).read().decode("utf-8")
    for line in (f'<url type="homepage">{HOMEPAGE}</url>',
                 f"<image>{HOMEPAGE}screenshot.png</image>"):
        if line not in text:
            faults.append(f"the AppStream data has no {line}:\n{text}")
    if faults:
        raise Failure("\n".join(faults))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--user-id", type=int, default=65534,
                        help="the ordinary user that runs lintian when this runs as root")
    parser.add_argument("step", choices=["build", "lintian", "blhc", "payload", "manual",
                                         "desktop_entry", "metainfo", "homepage"])
    args = parser.parse_args()
    return report(f"packages {args.step}", globals()[args.step], args)


if __name__ == "__main__":
    sys.exit(main())
