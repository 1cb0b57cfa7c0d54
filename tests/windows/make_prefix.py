#!/usr/bin/env python3
"""Makes a new wine prefix and starts an X server for it (velbrina_test.wine).

usage: make_prefix.py WINE_DIR"""
import sys

from velbrina_test import report, wine

if __name__ == "__main__":
    sys.exit(report("make_prefix", wine.make_prefix, sys.argv[1]))
