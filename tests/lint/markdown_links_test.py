#!/usr/bin/env python3
"""markdown_links.py on small trees: which links it reports, and which it lets pass."""

import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = Path(__file__).with_name("markdown_links.py")
REPORT = re.compile(r"^linking\.md:(\d+): \((\S+)\): ", re.MULTILINE)

TARGET = """# Velbrina 2.25
## Quando «Calcola» non fa nulla, e gli altri messaggi del database
## Valori di riferimento: da dove vengono
## The `sanitize` build
## Times
## Times
"""

# (name, the linking file's text, the broken links reported as "line: (link)")
CASES = [
    ("a file and its headings",
     "[a](target.md) [b](target.md#velbrina-225) [c](sub/) ![d](sub/image.png)\n"
     "[e](target.md#quando-calcola-non-fa-nulla-e-gli-altri-messaggi-del-database)\n"
     "[f](target.md#valori-di-riferimento-da-dove-vengono) [g](target.md#the-sanitize-build)\n"
     "[h](target.md#times) [i](target.md#times-1)\n", []),
    ("a heading of the file itself", "# For developers\n[a](#for-developers)\n", []),
    ("a missing file", "text\n[a](docs/missing.md)\n", ["2: (docs/missing.md)"]),
    ("a missing heading", "[a](target.md#tests-under-wine)\n", ["1: (target.md#tests-under-wine)"]),
    ("a third heading of the same title", "[a](target.md#times-2)\n", ["1: (target.md#times-2)"]),
    ("an anchor in a file that is not Markdown", "[a](sub/image.png#top)\n",
     ["1: (sub/image.png#top)"]),
    ("out of the tree", "[a](../outside.md)\n", ["1: (../outside.md)"]),
    ("schemes, code spans and code blocks",
     "[a](https://example.org/x.md#y) [b](mailto:a@example.org)\n`[c](missing.md)`\n"
     "```sh\n[d](missing.md)\n```\n", []),
]


class MarkdownLinks(unittest.TestCase):
    def test_links(self):
        for name, text, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder) / "tree"
                (root / "sub").mkdir(parents=True)
                (root / "sub" / "image.png").write_bytes(b"")
                (root / "target.md").write_text(TARGET, encoding="utf-8")
                (Path(folder) / "outside.md").write_text("# Out\n", encoding="utf-8")
                linking = root / "linking.md"
                linking.write_text(text, encoding="utf-8")
                run = subprocess.run([sys.executable, CHECKER, root, linking],
                                     capture_output=True, text=True)
                found = [f"{m.group(1)}: ({m.group(2)})"
                         for m in REPORT.finditer(run.stdout)]
                self.assertEqual(found, expected, run.stdout + run.stderr)
                self.assertEqual(run.returncode, 1 if expected else 0, run.stdout)


if __name__ == "__main__":
    unittest.main()
