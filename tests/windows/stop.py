#!/usr/bin/env python3
"""Ends the wine processes of the tests' prefix and its X server (tests/windows/wine.py).

usage: stop.py WINE_DIR"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402

wine.stop(sys.argv[1])
