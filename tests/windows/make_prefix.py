#!/usr/bin/env python3
"""Makes a new wine prefix and starts an X server for it (tests/windows/wine.py).

usage: make_prefix.py WINE_DIR"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402

try:
    wine.make_prefix(sys.argv[1])
except wine.Failure as failure:
    print(f"make_prefix: {failure}", file=sys.stderr)
    sys.exit(1)
