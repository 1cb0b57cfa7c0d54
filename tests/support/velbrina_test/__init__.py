"""What the Python tests share: one Failure, one way to say how a test went, and the modules

  x11      the X server: key presses, windows, closing a window as a window manager does;
  program  the program started there as a desktop session starts it, and how it must end;
  form     the form filled in as a person using the keyboard does, the declaration saved, and
           the declaration expected;
  wine     a private wine prefix with its X server, and the environment for a Windows program;
  install  the Windows installer and uninstaller run in the prefix, and what they leave;
  pe       the programs and DLLs of the ZIP, and what osslsigncode finds wrong with one;
  asuser   running a command as an ordinary user;
  generators  the project's generators (scripts/make-*.py), loaded as modules.

CTest finds the package through PYTHONPATH (tests/support), and writes no bytecode."""
import subprocess
import sys
import time


class Failure(Exception):
    """What a test found wrong, said in a sentence."""


# What ends a test as a failure rather than a traceback: what it found wrong, a program that
# could not be started or did not end in time, a file that could not be read.
FAILURES = (Failure, subprocess.SubprocessError, OSError)


def report(name, test, *args):
    """Runs test(*args) and says how it went under the name: "NAME: pass (… s)" on stdout and
    status 0, or "NAME: FAIL: what" on stderr and status 1. A test may return a short note,
    given with the pass."""
    started = time.monotonic()
    try:
        note = test(*args)
    except FAILURES as failure:
        print(f"{name}: FAIL: {failure}", file=sys.stderr)
        return 1
    note = f"{note}, " if note else ""
    print(f"{name}: pass ({note}{time.monotonic() - started:.1f} s)")
    return 0
