#!/usr/bin/env python3
"""Writes tests/data/saving-cases.csv: cases of the net saving with the expected text, computed
independently in IEEE doubles. Python's floats are doubles without fused operations, '%.2f'
rounds the exact value half to even, and repr() writes the shortest text that reads back.

Inputs are drawn with a fixed seed from the real ranges of the reference data, so the file is
the same on every run. With --check it writes nothing and fails when the committed file differs
from what it makes (the test generated_saving_cases)."""
import csv
import io
import pathlib
import random
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(ROOT / "scripts" / "lib"))
from generated import write_or_check  # noqa: E402
DATA = ROOT / "assets" / "reference-data"


def column(name, key):
    with open(DATA / name, newline="", encoding="utf-8") as f:
        return [row[key] for row in csv.DictReader(f)]


def net_saving(u, r_in, r_fin, s, gg, k, eta):
    u_in = 1 / (1 / u + r_in)
    u_fin = 1 / (1 / u + r_fin)
    ucorr_in = 0.6 * u_in + 0.4 * u
    ucorr_fin = 0.6 * u_fin + 0.4 * u
    saving_in = s * (u - ucorr_in) * 0.0216 * k * gg * eta
    saving_fin = s * (u - ucorr_fin) * 0.0216 * k * gg * eta
    return repr(float("%.2f" % (saving_fin - saving_in)))


def main():
    rng = random.Random(20261220)
    windows = column("frames-glass.csv", "uw")
    resistances = sorted(set(column("shutters.csv", "delta_r")), key=float)
    degree_days = column("provinces.csv", "gradi_giorno")
    boundaries = column("boundaries.csv", "coeff")
    systems = column("heating-systems.csv", "rendim")

    rows = []
    for i in range(48):
        if i % 3 == 0:
            # A typed transmittance and typed resistances, anywhere in the accepted ranges.
            u = "%.2f" % rng.uniform(0.01, 7.0)
            a, b = sorted(rng.sample(range(8, 46), 2))
            r_in, r_fin = "%.2f" % (a / 100), "%.2f" % (b / 100)
        else:
            u = rng.choice(windows)
            r_in, r_fin = sorted(rng.sample(resistances, 2), key=float)
        s = "%.2f" % rng.uniform(0.3, 100.0)
        gg = rng.choice(degree_days)
        k = rng.choice(boundaries)
        eta = rng.choice(systems)
        expected = net_saving(float(u), float(r_in), float(r_fin), float(s), int(gg), float(k),
                              float(eta))
        rows.append([u, r_in, r_fin, s, gg, k, eta, expected])

    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(["U", "R_in", "R_fin", "S", "GG", "k", "eta", "expected"])
    writer.writerows(rows)
    return write_or_check({ROOT / "tests" / "data" / "saving-cases.csv": text.getvalue()},
                          sys.argv[1:], ROOT, "scripts/make-saving-cases.py")


if __name__ == "__main__":
    sys.exit(main())
