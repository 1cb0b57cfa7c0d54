#!/usr/bin/env python3
"""Unit tests of velbrina_maintainer (scripts/lib/release.sh): the maintainer that scripts/release
writes into the Debian files, found as dch finds it, and the message that says where from; the
two fields of the copied source that name it, and debian/rules refusing a build while either
names none."""
import getpass
import os
import pathlib
import pwd
import re
import shutil
import socket
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
LOGIN = getpass.getuser()


def maintainer(env):
    """(status, name, from, standard error) of velbrina_maintainer under ENV alone."""
    script = ('source scripts/lib/release.sh && velbrina_maintainer && '
              'printf "%s\\n%s\\n" "$velbrina_maintainer_name" "$velbrina_maintainer_from"')
    base = {"PATH": os.environ["PATH"], "HOME": os.environ.get("HOME", "/")}
    result = subprocess.run(["bash", "-c", script], cwd=ROOT, env={**base, **env},
                            capture_output=True, text=True)
    lines = result.stdout.splitlines() + ["", ""]
    return result.returncode, lines[0], lines[1], result.stderr


def account_address():
    if os.path.exists("/etc/mailname") and os.path.getsize("/etc/mailname"):
        with open("/etc/mailname", encoding="utf-8") as f:
            return f"{LOGIN}@{f.readline().strip()}"
    fqdn = subprocess.run(["hostname", "--fqdn"], capture_output=True, text=True).stdout.strip()
    return f"{LOGIN}@{fqdn or socket.gethostname()}"


class MaintainerTest(unittest.TestCase):
    def test_from_the_environment(self):
        cases = [
            ({"DEBFULLNAME": "Maria Rossi", "DEBEMAIL": "maria@studio.it"},
             "Maria Rossi <maria@studio.it>", "DEBFULLNAME, DEBEMAIL"),
            ({"DEBEMAIL": "Maria Rossi <maria@studio.it>"},
             "Maria Rossi <maria@studio.it>", "DEBEMAIL"),
            ({"DEBFULLNAME": "Nicolò D’Angelo", "DEBEMAIL": "Altro Nome <n@studio.it>"},
             "Nicolò D’Angelo <n@studio.it>", "DEBFULLNAME, DEBEMAIL"),
            ({"NAME": "Maria Rossi", "EMAIL": "maria@studio.it"},
             "Maria Rossi <maria@studio.it>", "NAME, EMAIL"),
            ({"DEBFULLNAME": "Maria Rossi", "DEBEMAIL": "maria@studio.it", "NAME": "x",
              "EMAIL": "y@z.it"}, "Maria Rossi <maria@studio.it>", "DEBFULLNAME, DEBEMAIL"),
        ]
        for env, name, source in cases:
            with self.subTest(env=env):
                status, got, got_from, err = maintainer(env)
                self.assertEqual((status, got, got_from), (0, name, source), err)
                self.assertEqual(err, "")

    def test_from_the_account(self):
        gecos = pwd.getpwnam(LOGIN).pw_gecos.split(",")[0] or LOGIN
        status, got, got_from, err = maintainer({"DEBEMAIL": "maria@studio.it"})
        self.assertEqual((status, got), (0, f"{gecos} <maria@studio.it>"), err)
        self.assertEqual(got_from, f"the name of the account {LOGIN}, DEBEMAIL")
        address = account_address()
        status, got, got_from, err = maintainer({"DEBFULLNAME": "Maria Rossi"})
        self.assertEqual((status, got), (0, f"Maria Rossi <{address}>"), err)
        self.assertEqual(got_from, f"DEBFULLNAME, the account's address {address}")
        if "." not in address.split("@")[1] or LOGIN == "root":
            self.assertIn(f"release: note: {address} is not an address others can write to", err)

    def test_refuses_what_is_not_a_name_and_an_address(self):
        for env in [{"DEBFULLNAME": "Maria <Rossi>", "DEBEMAIL": "maria@studio.it"},
                    {"DEBFULLNAME": "Maria\nRossi", "DEBEMAIL": "maria@studio.it"},
                    {"DEBFULLNAME": "Maria Rossi", "DEBEMAIL": "maria studio.it"},
                    {"DEBFULLNAME": "Maria Rossi", "DEBEMAIL": "maria@studio@it"}]:
            with self.subTest(env=env):
                status, got, _, err = maintainer(env)
                self.assertEqual((status, got), (1, ""))
                self.assertIn("is not a name and an address (DEBFULLNAME, DEBEMAIL)", err)


UNSET = "Velbrina maintainer not set <maintainer-not-set@invalid>"
NAMED = "Maria Rossi <maria@studio.it>"


def debian_files(folder, control, changelog):
    """FOLDER/debian: the project's debian/ with Maintainer CONTROL in debian/control and the
    last changelog entry signed by CHANGELOG, whoever the work tree names (the package build's
    copy names one)."""
    debian = pathlib.Path(folder) / "debian"
    shutil.copytree(ROOT / "debian", debian)
    text = (debian / "control").read_text(encoding="utf-8")
    (debian / "control").write_text(re.sub(r"(?m)^Maintainer: .*$", f"Maintainer: {control}",
                                           text), encoding="utf-8")
    text = (debian / "changelog").read_text(encoding="utf-8")
    (debian / "changelog").write_text(re.sub(r"(?m)^ -- .*?  ", f" -- {changelog}  ", text,
                                             count=1), encoding="utf-8")
    return debian


def changelog_maintainer(debian):
    return subprocess.run(["dpkg-parsechangelog", "-l", str(debian / "changelog"),
                           "-SMaintainer"], capture_output=True, text=True,
                          check=True).stdout.strip()


def control_maintainer(debian):
    lines = (debian / "control").read_text(encoding="utf-8").splitlines()
    return [line[len("Maintainer: "):] for line in lines if line.startswith("Maintainer: ")]


class DebianFilesTest(unittest.TestCase):
    def test_the_copy_names_the_maintainer_in_both_fields(self):
        with tempfile.TemporaryDirectory() as tree, tempfile.TemporaryDirectory() as copy:
            debian_files(tree, UNSET, UNSET)
            script = ('source "$1" && velbrina_maintainer_name=$2 && velbrina_debian_source "$3"')
            subprocess.run(["bash", "-c", script, "copy", ROOT / "scripts" / "lib" / "release.sh",
                            NAMED, copy], cwd=tree, check=True)
            copied = pathlib.Path(copy) / "debian"
            self.assertEqual((control_maintainer(copied), changelog_maintainer(copied)),
                             ([NAMED], NAMED))

    def test_rules_refuses_a_field_that_names_none(self):
        cases = [(UNSET, UNSET, "debian/control's Maintainer"),
                 (NAMED, UNSET, "the last entry of debian/changelog"),
                 (UNSET, NAMED, "debian/control's Maintainer"),
                 (NAMED, NAMED, None)]
        for control, changelog, refused in cases:
            with self.subTest(control=control, changelog=changelog), \
                    tempfile.TemporaryDirectory() as folder:
                debian_files(folder, control, changelog)
                result = subprocess.run(["make", "-s", "-f", "debian/rules",
                                         "override_dh_auto_clean"], cwd=folder,
                                        capture_output=True, text=True)
                if refused:
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn(f"{refused} names no maintainer ({UNSET}): scripts/release "
                                  "writes DEBFULLNAME and DEBEMAIL into both", result.stderr)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
