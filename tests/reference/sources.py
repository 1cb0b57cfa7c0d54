#!/usr/bin/env python3
"""Holds the reference tables to their published sources.

Every value of the five tables in assets/reference-data/ (degree days and zone, boundary
coefficients, heating-system factors, shutter resistances, window transmittances) has one row in
fonti.csv that says where it comes from:
  fonte    the value equals a row of an extract in assets/reference-data/sources/ (its `rif`);
  calcolo  the value is computed by a stated method from other values of the tables;
  ipotesi  no published text gives it: the row says what is assumed and why.
The citation of a `fonte` row names the published act as it is cited in Italy (act, number and
date, official publication), the place in it (allegato, prospetto or table, row), then the copy
read and its page, which must be those of the extract row it cites.
This check fails on any value that differs from its source row or its method, on any value
without a row, on a `fonte` citation that does not name its act, its place or the copy read,
and on a database whose tables or `Fonti` table differ from the CSV files.

    PYTHONPATH=tests/support tests/reference/sources.py [--database velbrina.sqlite]
"""
import argparse
import csv
import math
import pathlib
import re
import sqlite3
import sys
from decimal import ROUND_HALF_EVEN, ROUND_HALF_UP, Decimal

from velbrina_test.generators import generator

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "assets" / "reference-data"
SOURCES = DATA / "sources"
SOURCES_TEXT = ROOT / "assets" / "FONTI.txt"


# The reference window of Prospetto 3.IX: 1.20 m x 1.50 m, frame 20 % of the area, frame of
# constant width around one glazed light.
WINDOW_W, WINDOW_H, FRAME_FRACTION = 1.20, 1.50, 0.20

# Climate zones by degree days (DPR 412/1993, art. 2).
ZONES = ((600, "A"), (900, "B"), (1400, "C"), (2100, "D"), (3000, "E"), (math.inf, "F"))


# The published acts behind the extracts, as a `fonte` citation begins: what is not identified
# in the acts' record is said to be so.
ACT_DPR412 = ("D.P.R. 26 agosto 1993, n. 412, Allegato A (G.U. n. 242 del 14 ottobre 1993, "
              "S.O. n. 96)")
ACT_LOMBARDIA = (
    "Regione Lombardia, «Disposizioni in merito alla disciplina per l'efficienza energetica degli "
    "edifici ed al relativo Attestato di Prestazione Energetica» (d.d.u.o. n. 6480 del 30 luglio "
    "2015, integrato dal decreto n. 224 del 18 gennaio 2016 e sostituito dal decreto n. 176 del "
    "12 gennaio 2017; testo riapprovato con decreto n. 2456 dell'8 marzo 2017, BURL Serie "
    "Ordinaria n. 12 del 20 marzo 2017; BURL dei decreti precedenti non identificato; versione "
    "riprodotta dalla copia letta non identificata)")
ACT_ARRETE = ("Arrêté du 3 mai 2007 (Francia, caratteristiche termiche degli edifici esistenti), "
              "Annexe IV (Journal officiel: numero e data non identificati)")
# The copy read, after the place in the act; it ends with the page.
COPY_READ = ". Copia letta: "
PAGE = re.compile(r"(?:p\. (\d+)|pp\. (\d+-\d+)|(pagina non identificata)|(senza numeri di pagina))"
                  r"(?: dell'estrazione)?\.$")
MONTHS = ("gennaio febbraio marzo aprile maggio giugno luglio agosto settembre ottobre novembre "
          "dicembre").split()


def italian_date(day_month_year):
    """'6/10/1997' as an Italian act's date, '6 ottobre 1997'."""
    day, month, year = (int(n) for n in day_month_year.split("/"))
    return f"{day} {MONTHS[month - 1]} {year}"


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def table_values():
    """(file, item, quantity) -> value, for every value of the five tables."""
    values = {}

    def put(name, item, quantity, value):
        if value != "":
            values[(name, item, quantity)] = value

    for r in read_csv(DATA / "provinces.csv"):
        for q in ("zona_climatica", "gradi_giorno"):
            put("provinces", r["sigla"], q, r[q])
    for r in read_csv(DATA / "boundaries.csv"):
        put("boundaries", r["confine"], "coeff", r["coeff"])
    for r in read_csv(DATA / "heating-systems.csv"):
        for q in ("fp_nren", "eta_gen", "rendim"):
            put("heating-systems", r["impianto_termico"], q, r[q])
    for r in read_csv(DATA / "shutters.csv"):
        for q in ("rsh", "delta_r"):
            put("shutters", r["tipo_di_chiusura"], q, r[q])
    for r in read_csv(DATA / "frames-glass.csv"):
        frame, glass = r["tipo_di_telaio"], r["tipo_di_vetro"]
        for item, q in ((glass, "ug"), (frame, "uf"), (f"{frame} / {glass}", "psi"),
                        (f"{frame} / {glass}", "uw")):
            key = ("frames-glass", item, q)
            if key in values and values[key] != r[q]:
                raise SystemExit(f"frames-glass.csv: {item} has two values of {q}")
            put("frames-glass", item, q, r[q])
    return values


class Sources:
    """Looks up the value that a `rif` of fonti.csv names in the extracts."""

    def __init__(self):
        self.dpr412 = {r["sigla"]: r
                       for r in read_csv(SOURCES / "dpr412-allA-capoluoghi-extract.csv")}
        self.technical = {}
        origin = ""
        for r in read_csv(SOURCES / "technical-sources-extract.csv"):
            # "same" repeats the origin of the row above.
            origin = origin if r["origin"] == "same" else r["origin"]
            self.technical[(r["table"], r["item"])] = dict(r, origin=origin)
        self.uw20 = {(Decimal(r["ug"]), Decimal(r["uf"])): r
                     for r in read_csv(SOURCES / "uw-window-20pc-frame-extract.csv")}

    def value(self, rif, quantity):
        """The source's value and the file it is in, or raises KeyError."""
        kind, *rest = rif.split("|")
        if kind == "dpr412":
            row = self.dpr412[rest[0]]
            column = {"gradi_giorno": "gradi_giorno", "zona_climatica": "zona"}[quantity]
            return row[column], "dpr412-allA-capoluoghi-extract.csv"
        if kind == "tecnica":
            table, item, *pick = rest
            row = self.technical[(table, item)]
            where = "technical-sources-extract.csv"
            if not pick:
                return row["value"], where
            pick = pick[0]
            if pick == "Rsh":
                return re.search(r"Rsh (\d+\.\d+)", item).group(1), where
            if pick == "f_shut":
                return re.search(r"f_shut = (\d+\.\d+)", row["value"]).group(1), where
            if pick.isdigit():
                return [v.strip() for v in row["value"].split("/")][int(pick) - 1], where
            # "name value; name value; ..." lists, as the reference efficiencies are given.
            named = dict(part.strip().rsplit(" ", 1) for part in item.split(";"))
            return named[pick], where
        if kind == "uw20":
            return (self.uw20[(Decimal(rest[0]), Decimal(rest[1]))]["uw"],
                    "uw-window-20pc-frame-extract.csv")
        raise KeyError(rif)

    def citation_faults(self, rif, citation):
        """What a `fonte` citation lacks of its act, its place in it and the copy read, by the
        extract row that its reference names."""
        kind, *rest = rif.split("|")
        faults = []
        if kind == "dpr412":
            row = self.dpr412[rest[0]]
            act = ACT_DPR412
            places = [f"riga del comune di {row['comune']}"]
            if row["dpr_sigla"] != row["sigla"]:
                places.append(f"elencato sotto la provincia {row['dpr_sigla']} del 1993")
            note = re.search(r"footnote (\d+)", row["note"])
            if note:
                places.append(f"nota {note.group(1)} del testo coordinato")
            if "added by" not in row["note"]:
                places += [f"D.M. {italian_date(d)}"
                           for d in re.findall(r"DM (\d+/\d+/\d+)", row["note"])]
            places.append("raccasamuele/efficienza-energetica-casa")
            page = ("p.", row["text_page_index"])
        elif kind == "tecnica" and rest[0].startswith("shutter_dR_FR"):
            act = ACT_ARRETE
            places = ["etalab/lois-non-codifiees-et-reglements-francais"]
            page = ("senza", None)
        else:
            origin = self.technical[(rest[0], rest[1])]["origin"] if kind == "tecnica" else \
                "Regione Lombardia Allegato H Prospetto 3.IX"
            act = ACT_LOMBARDIA
            places = re.findall(r"Allegato [A-Z0-9]+|Prospetto [0-9.IVX]+|Tabella \d+|eq\. \S+",
                                origin)
            found = re.search(r"\bp\.(\d+(?:-\d+)?)", origin)
            page = ((("pp." if "-" in found.group(1) else "p."), found.group(1)) if found
                    else ("pagina", None))
        if not citation.startswith(act):
            faults.append(f"does not begin with its act, {act!r}")
        for place in places:
            if not re.search(re.escape(place) + r"(?!\w)", citation):
                faults.append(f"does not name {place!r}")
        copy = citation.find(COPY_READ)
        cited = PAGE.search(citation, copy) if copy >= 0 else None
        if cited is None:
            faults.append(f"does not end with the copy read ({COPY_READ.strip('. ')} ...) "
                          "and its page")
        else:
            kind_cited = "p." if cited.group(1) else "pp." if cited.group(2) else \
                "pagina" if cited.group(3) else "senza"
            number = cited.group(1) or cited.group(2)
            if (kind_cited, number) != page:
                faults.append(f"cites the page as {cited.group(0)!r}, but its extract row gives "
                              f"{page[1] or 'none'}")
        return faults


def same(a, b):
    try:
        return Decimal(a) == Decimal(b)
    except ArithmeticError:
        return a == b


def round_to(value, places, mode):
    return Decimal(repr(value)).quantize(Decimal(1).scaleb(-places), mode)


def reference_window():
    area = WINDOW_W * WINDOW_H
    frame = area * FRAME_FRACTION
    # (W - 2w)(H - 2w) = glass area, for the frame width w.
    width = ((WINDOW_W + WINDOW_H) - math.sqrt((WINDOW_W + WINDOW_H) ** 2 - 4 * frame)) / 4
    edge = 2 * ((WINDOW_W - 2 * width) + (WINDOW_H - 2 * width))
    return area, frame, area - frame, edge


def window_u(ug, uf, psi):
    """Uw of the reference window, unrounded, and rounded to one decimal half up."""
    area, frame, glass, edge = reference_window()
    u = (glass * float(ug) + frame * float(uf) + edge * float(psi)) / area
    rounded = round_to(u, 1, ROUND_HALF_UP)
    # A value this close to a tie would round by the last bit of the arithmetic.
    if abs(abs(u * 10 - math.floor(u * 10)) - 0.5) < 1e-9:
        raise SystemExit(f"Uw {u} of Ug {ug}, Uf {uf}, psi {psi} lies on a rounding tie")
    return u, rounded


def published_cell_psi(ug, uf):
    """The glass-edge psi that Prospetto 3.IX uses for a cell: 1.8 and 2.0 are wood or PVC frames,
    2.2 to 3.4 metal with thermal break, 7.0 metal without; single glass has no spacer."""
    if ug == Decimal("5.7"):
        return Decimal(0)
    low_e = ug < 2
    if uf <= Decimal("2.0"):
        return Decimal("0.08" if low_e else "0.06")
    if uf < 7:
        return Decimal("0.11" if low_e else "0.08")
    return Decimal("0.05" if low_e else "0.02")


def check(database):
    failures = []
    fail = failures.append
    values = table_values()
    sources = Sources()
    fonti = read_csv(DATA / "fonti.csv")

    rows = {}
    for r in fonti:
        key = (r["lista"], r["voce"], r["grandezza"])
        if key in rows:
            fail(f"fonti.csv names {key} twice")
        rows[key] = r
        if r["tipo"] not in ("fonte", "calcolo", "ipotesi"):
            fail(f"fonti.csv {key}: kind {r['tipo']!r} is none of fonte, calcolo, ipotesi")
        if not r["fonte"]:
            fail(f"fonti.csv {key}: no source text")
        if r["tipo"] == "ipotesi" and not r["nota"]:
            fail(f"fonti.csv {key}: an assumption without its reasoning")

    # Every value has its row, with the same value.
    for key, value in values.items():
        name, item, quantity = key
        row = rows.get(key)
        if row is None:
            fail(f"{name}.csv {item} {quantity} = {value}: no source in fonti.csv")
        elif not same(row["valore"], value):
            fail(f"{name}.csv {item} {quantity} = {value}, but fonti.csv gives {row['valore']} "
                 f"({row['fonte']})")
    for key in rows:
        if key[0] != "formula" and key not in values:
            fail(f"fonti.csv names {key}, which no table holds")

    # Values cited from a source row equal that row.
    for key, r in rows.items():
        if r["tipo"] != "fonte":
            continue
        try:
            expected, where = sources.value(r["rif"], r["grandezza"])
        except (KeyError, IndexError, AttributeError, ValueError):
            fail(f"fonti.csv {key}: its reference {r['rif']!r} names no source row")
            continue
        if not same(r["valore"], expected):
            fail(f"{key[0]}.csv {key[1]} {key[2]} = {r['valore']}, but its source says {expected}: "
                 f"{r['fonte']} ({where})")
        for fault in sources.citation_faults(r["rif"], r["fonte"]):
            fail(f"fonti.csv {key}: the citation {fault}")

    # Values computed by a stated method equal the method's result from their inputs.
    frames = read_csv(DATA / "frames-glass.csv")
    for r in frames:
        item = f"{r['tipo_di_telaio']} / {r['tipo_di_vetro']}"
        u, rounded = window_u(r["ug"], r["uf"], r["psi"])
        if Decimal(r["uw"]) != rounded:
            fail(f"frames-glass.csv {item} uw = {r['uw']}, but Ug {r['ug']}, Uf {r['uf']}, "
                 f"psi {r['psi']} give {u:.4f} = {rounded}")
        cell = sources.uw20.get((Decimal(r["ug"]), Decimal(r["uf"])))
        if cell and published_cell_psi(Decimal(r["ug"]), Decimal(r["uf"])) == Decimal(r["psi"]) \
                and Decimal(cell["uw"]) != Decimal(r["uw"]):
            fail(f"frames-glass.csv {item} uw = {r['uw']}, but Prospetto 3.IX gives {cell['uw']} "
                 f"for the same Ug, Uf and psi")
    for r in read_csv(DATA / "heating-systems.csv"):
        ratio = Decimal(r["fp_nren"]) / Decimal(r["eta_gen"])
        expected = ratio.quantize(Decimal("0.01"), ROUND_HALF_UP)
        if Decimal(r["rendim"]) != expected:
            fail(f"heating-systems.csv {r['impianto_termico']} rendim = {r['rendim']}, but "
                 f"{r['fp_nren']} / {r['eta_gen']} = {expected}")
    for r in read_csv(DATA / "shutters.csv"):
        if r["permeabilita"] == "molto bassa":
            exact = Decimal("0.95") * Decimal(r["rsh"]) + Decimal("0.17")
            rounded = exact.quantize(Decimal("0.01"), ROUND_HALF_EVEN)
            if Decimal(r["delta_r"]) not in (exact, rounded):
                fail(f"shutters.csv {r['tipo_di_chiusura']} delta_r = {r['delta_r']}, but "
                     f"0.95 * {r['rsh']} + 0.17 = {exact}")

    # The method reproduces every cell of the published table it is taken from.
    for (ug, uf), cell in sources.uw20.items():
        u, rounded = window_u(ug, uf, published_cell_psi(ug, uf))
        if rounded != Decimal(cell["uw"]):
            fail(f"the Uw method gives {rounded} ({u:.4f}) for Ug {ug}, Uf {uf}, but Prospetto "
                 f"3.IX gives {cell['uw']}")

    # One row for each of the 107 provinces; the database holds them in this order (Provincie).
    provinces = read_csv(DATA / "provinces.csv")
    if len(provinces) != 107:
        fail(f"provinces.csv has {len(provinces)} provinces, not 107")

    # Zones agree with the degree days.
    for r in provinces:
        zone = next(z for limit, z in ZONES if int(r["gradi_giorno"]) <= limit)
        if zone != r["zona_climatica"]:
            fail(f"provinces.csv {r['sigla']}: {r['gradi_giorno']} degree days are zone {zone}, "
                 f"not {r['zona_climatica']}")

    # Vercelli: the table's own line of degree days against altitude in the plain around the town.
    plain = [r for r in read_csv(SOURCES / "dpr412-vercelli-pianura-extract.csv")
             if r["provincia"] == "VC"]
    xs = [int(r["alt_m"]) for r in plain]
    ys = [int(r["gradi_giorno"]) for r in plain]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    vc = sources.dpr412["VC"]
    at_town = my + slope * (int(vc["alt_m"]) - mx)
    shipped = int(values[("provinces", "VC", "gradi_giorno")])
    if abs(at_town - shipped) > 1 or abs(at_town - int(vc["gradi_giorno"])) < 100:
        fail(f"provinces.csv VC: the plain's line gives {at_town:.1f} at {vc['alt_m']} m; shipped "
             f"{shipped}, the text read {vc['gradi_giorno']}")

    # The constants of the program's formula are the ones fonti.csv cites.
    code = (ROOT / "core" / "saving.cpp").read_text(encoding="utf-8")
    for name, item in (("kWeightShutter", "f_shut"), ("kWeightWindow", "1 - f_shut"),
                       ("kFactor", "fattore")):
        found = re.search(rf"\b{name}\s*=\s*([0-9.]+)", code)
        cited = rows.get(("formula", item, "peso" if name != "kFactor" else "fattore"))
        if not found or not cited or not same(found.group(1), cited["valore"]):
            fail(f"core/saving.cpp {name} = {found and found.group(1)}, fonti.csv {item}: "
                 f"{cited and cited['valore']}")

    # FONTI.txt, installed beside the program, is the text of these rows.
    make = generator("reference-sql")  # it writes the table Fonti and FONTI.txt
    text = SOURCES_TEXT.read_text(encoding="utf-8") if SOURCES_TEXT.exists() else None
    if text != make.sources_text([{c: r[f] for c, f in make.FONTI_COLUMNS.items()} for r in fonti]):
        fault = "missing" if text is None else "not the text of fonti.csv"
        fail(f"{SOURCES_TEXT.relative_to(ROOT)} is {fault}: run scripts/make-reference-sql.py")

    if database:
        check_database(database, values, fonti, fail, make, text)
    return failures


def check_database(path, values, fonti, fail, make, text):
    """The built database holds the tables' values and fonti.csv as its table Fonti, whose text
    FONTI.txt is."""
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        def stored(statement):
            return [tuple(r) for r in db.execute(statement)
                    if r[0] != "Seleziona" and r[0] != "Altra"]

        def compare(label, statement, expected):
            got = stored(statement)
            if [(k, Decimal(repr(v))) for k, v in got] != [(k, Decimal(v)) for k, v in expected]:
                fail(f"velbrina.sqlite {label} differs from its CSV file: {got} != {expected}")

        def column(name, quantity):
            return [(item, v) for (n, item, q), v in values.items() if n == name and q == quantity]

        compare("Provincie", "SELECT Provincia, GradiGiorno FROM Provincie ORDER BY rowid",
                column("provinces", "gradi_giorno"))
        compare("Ambiente", "SELECT Confine, Coeff FROM Ambiente ORDER BY rowid",
                column("boundaries", "coeff"))
        compare("TabellaRend", "SELECT [Impianto termico], Rendim FROM TabellaRend ORDER BY rowid",
                column("heating-systems", "rendim"))
        resistances = dict(column("shutters", "delta_r"))
        for table in ("Tabellatipochiusure", "Tabellatipochiusurefinali"):
            for item, v in stored(f"SELECT [Tipo di chiusura], [Resistenza supp] FROM {table}"):
                if item not in resistances or Decimal(repr(v)) != Decimal(resistances[item]):
                    fail(f"velbrina.sqlite {table} {item} = {v}, "
                         f"shutters.csv {resistances.get(item)}")
        uw = dict(column("frames-glass", "uw"))
        for frame, table in make.FRAME_TABLES.items():
            for glass, v in stored(f"SELECT [Tipo di vetro], [Trasmittanza Infisso] FROM {table}"):
                if Decimal(repr(v)) != Decimal(uw.get(f"{frame} / {glass}", "NaN")):
                    fail(f"velbrina.sqlite {table} {glass} = {v}, "
                         f"frames-glass.csv {uw.get(f'{frame} / {glass}')}")
        got = [tuple(r) for r in db.execute(
            "SELECT Lista, Voce, Grandezza, Valore, Tipo, Fonte, Nota FROM Fonti ORDER BY rowid")]
        want = [(r["lista"], r["voce"], r["grandezza"], r["valore"], r["tipo"], r["fonte"],
                 r["nota"]) for r in fonti]
        if got != want:
            first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b),
                         min(len(got), len(want)))
            fail(f"velbrina.sqlite Fonti differs from fonti.csv from row {first + 1} on")
        if text != make.database_sources_text(path):
            fail(f"{SOURCES_TEXT.relative_to(ROOT)} is not the text of the table Fonti of "
                 "velbrina.sqlite")
    finally:
        db.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--database", help="the built velbrina.sqlite to check as well")
    failures = check(parser.parse_args().database)
    for f in failures:
        print(f)
    print(f"{len(failures)} value(s) off their sources" if failures
          else "every reference value traced to its source")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
