#!/usr/bin/env python3
"""Ends the wine processes of the tests' prefix and its X server (velbrina_test.wine).

usage: stop.py WINE_DIR"""
import sys

from velbrina_test import wine

if __name__ == "__main__":
    wine.stop(sys.argv[1])
