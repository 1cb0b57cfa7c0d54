#!/usr/bin/env python3
"""Unit tests of packaging/archive.py, which stamps the Windows staging folder and packs the ZIP:
the ZIP's bytes depend on the release time and the files alone, not on the order in which the
file system lists them, the umask or the files' own times."""
import os
import pathlib
import runpy
import subprocess
import sys
import tempfile
import unittest
import zipfile

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "packaging" / "archive.py"
archive = runpy.run_path(str(SCRIPT))


def make_tree(root, names, mask):
    """The files and folders of NAMES (a trailing / marks a folder) made under ROOT in the order
    given, under the umask MASK; each file holds its own name."""
    old = os.umask(mask)
    try:
        for name in names:
            path = os.path.join(root, name)
            if name.endswith("/"):
                os.makedirs(path, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(name)
    finally:
        os.umask(old)


class Environment:
    """SOURCE_DATE_EPOCH set (or removed, with None) for the duration of a with block."""

    def __init__(self, value):
        self.value = value

    def __enter__(self):
        self.old = os.environ.get("SOURCE_DATE_EPOCH")
        if self.value is None:
            os.environ.pop("SOURCE_DATE_EPOCH", None)
        else:
            os.environ["SOURCE_DATE_EPOCH"] = self.value

    def __exit__(self, *exc):
        if self.old is None:
            os.environ.pop("SOURCE_DATE_EPOCH", None)
        else:
            os.environ["SOURCE_DATE_EPOCH"] = self.old


NAMES = ["velbrina.exe", "platforms/qwindows.dll", "licenses/", "licenses/LGPL-3.txt",
         "FONTI.txt", "a b è.txt"]


class ArchiveTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def zip_of(self, names, mask, stamp_first=True):
        top = os.path.join(self.root, f"tree{len(os.listdir(self.root))}", "Velbrina")
        make_tree(top, names, mask)
        if stamp_first:
            archive["stamp"](top)
        out = top + ".zip"
        archive["make_zip"](out, top)
        with open(out, "rb") as f:
            return f.read()

    def test_walk_lists_folders_before_their_files_in_name_order(self):
        make_tree(self.root, list(reversed(NAMES)), 0o022)
        self.assertEqual(archive["walk"](self.root),
                         ["FONTI.txt", "a b è.txt", "licenses", "licenses/LGPL-3.txt",
                          "platforms", "platforms/qwindows.dll", "velbrina.exe"])

    def test_same_bytes_whatever_the_order_umask_and_times(self):
        with Environment("1766275200"):
            first = self.zip_of(NAMES, 0o022)
            second = self.zip_of(list(reversed(NAMES)), 0o077, stamp_first=False)
        self.assertEqual(first, second)
        with Environment("1766275202"):
            self.assertNotEqual(first, self.zip_of(NAMES, 0o022))

    def test_zip_entries(self):
        with Environment("1766275201"):  # 2025-12-21 00:00:01 UTC: the ZIP keeps even seconds
            data = self.zip_of(NAMES, 0o077)
        path = os.path.join(self.root, "check.zip")
        with open(path, "wb") as f:
            f.write(data)
        with zipfile.ZipFile(path) as z:
            infos = z.infolist()
            self.assertEqual([i.filename for i in infos],
                             ["Velbrina/", "Velbrina/FONTI.txt", "Velbrina/a b è.txt",
                              "Velbrina/licenses/", "Velbrina/licenses/LGPL-3.txt",
                              "Velbrina/platforms/", "Velbrina/platforms/qwindows.dll",
                              "Velbrina/velbrina.exe"])
            for i in infos:
                self.assertEqual(i.date_time, (2025, 12, 21, 0, 0, 0), i.filename)
                mode = 0o40755 if i.is_dir() else 0o100644
                self.assertEqual(i.external_attr >> 16, mode, i.filename)
            self.assertEqual(z.read("Velbrina/licenses/LGPL-3.txt"), b"licenses/LGPL-3.txt")

    def test_times_before_1980_become_1980(self):
        with Environment("0"):
            data = self.zip_of(["velbrina.exe"], 0o022)
        path = os.path.join(self.root, "old.zip")
        with open(path, "wb") as f:
            f.write(data)
        with zipfile.ZipFile(path) as z:
            self.assertEqual(z.infolist()[1].date_time, (1980, 1, 1, 0, 0, 0))

    def test_stamp_dates_everything_and_leaves_link_targets(self):
        make_tree(self.root, ["tree/sub/file.txt", "outside.txt"], 0o022)
        os.symlink(os.path.join(self.root, "outside.txt"), os.path.join(self.root, "tree/link"))
        outside = os.lstat(os.path.join(self.root, "outside.txt")).st_mtime
        with Environment("1766275200"):
            archive["stamp"](os.path.join(self.root, "tree"))
        for rel in ["tree", "tree/sub", "tree/sub/file.txt", "tree/link"]:
            self.assertEqual(os.lstat(os.path.join(self.root, rel)).st_mtime, 1766275200, rel)
        self.assertEqual(os.lstat(os.path.join(self.root, "outside.txt")).st_mtime, outside)

    def test_refuses_a_time_that_is_not_a_number_and_bad_usage(self):
        make_tree(self.root, ["tree/file.txt"], 0o022)
        for env, args, message in [
                ({"SOURCE_DATE_EPOCH": "2026-12-21"}, ["stamp", "tree"],
                 "archive.py: SOURCE_DATE_EPOCH is not a number of seconds: '2026-12-21'"),
                ({}, ["tgz", "x.tar.gz"], "archive.py stamp FOLDER"),
                ({}, ["zip", "out.zip"], "archive.py stamp FOLDER")]:
            result = subprocess.run([sys.executable, str(SCRIPT)] + args, cwd=self.root,
                                    env={**os.environ, **env}, capture_output=True, text=True)
            self.assertEqual(result.returncode, 1, args)
            self.assertIn(message, result.stderr, args)
        self.assertFalse(os.path.exists(os.path.join(self.root, "out.zip")))


if __name__ == "__main__":
    unittest.main()
