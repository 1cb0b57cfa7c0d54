#!/usr/bin/env python3
"""Unit tests of velbrina_test.install.holding, which keeps a file open through wintext.exe
under wine for the installer's tests: here a small script stands in for wine, so that each way
a start of wintext.exe can end is made on purpose, without wine."""
import os
import pathlib
import shutil
import stat
import tempfile
import textwrap
import unittest

from velbrina_test import Failure, install, wine

# The stand-in: the Nth start does what the Nth line of $PLAN says ("held", "silent", or
# "refused"), and counts its starts in $STARTS.
STAND_IN = textwrap.dedent("""\
    #!/bin/sh
    n=$(($(cat "$STARTS" 2>/dev/null || echo 0) + 1))
    echo "$n" >"$STARTS"
    case "$(sed -n "${n}p" "$PLAN")" in
      held) echo held; cat >/dev/null ;;
      refused) echo "wintext: cannot open $3 (32)" >&2; exit 1 ;;
      *) exit 3 ;;
    esac
    """)


class Holding(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)
        stand_in = self.folder / "wine"
        stand_in.write_text(STAND_IN)
        stand_in.chmod(stand_in.stat().st_mode | stat.S_IXUSR)
        self.env = dict(os.environ, PLAN=str(self.folder / "plan"),
                        STARTS=str(self.folder / "starts"))
        self.real_wine = wine.WINE
        wine.WINE = str(stand_in)
        self.addCleanup(setattr, wine, "WINE", self.real_wine)

    def hold(self, *plan):
        (self.folder / "plan").write_text("\n".join(plan) + "\n")
        with install.holding(self.env, "wintext.exe", "C:\\Velbrina\\FONTI.txt", "r"):
            pass

    def starts(self):
        return int((self.folder / "starts").read_text())

    def test_held_at_once(self):
        self.hold("held")
        self.assertEqual(self.starts(), 1)

    def test_silent_starts_tried_again(self):
        # Three starts that end without a word, then one that holds: the fourth and last try.
        self.hold("silent", "silent", "silent", "held")
        self.assertEqual(self.starts(), 4)

    def test_silent_four_times_fails(self):
        with self.assertRaisesRegex(Failure, r"four times: status 3, nothing said; .*status 3"):
            self.hold("silent", "silent", "silent", "silent", "held")
        self.assertEqual(self.starts(), 4)

    def test_refusal_fails_at_once(self):
        with self.assertRaisesRegex(Failure, r"could not hold .*: status 1: +wintext: cannot open"):
            self.hold("refused", "held")
        self.assertEqual(self.starts(), 1)


if __name__ == "__main__":
    unittest.main()
