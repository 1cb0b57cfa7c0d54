#!/usr/bin/env python3
"""Unit tests of velbrina_maintainer (scripts/lib/release.sh): the maintainer that scripts/release
writes into the Debian files, found as dch finds it, and the message that says where from."""
import getpass
import os
import pathlib
import pwd
import socket
import subprocess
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


if __name__ == "__main__":
    unittest.main()
