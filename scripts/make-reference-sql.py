#!/usr/bin/env python3
"""Writes assets/velbrina.sql, the reference database as SQL text, and assets/FONTI.txt, the
sources of its values as plain text, from the CSV files in assets/reference-data/. Run it after
changing a CSV file and commit all three; with --check it writes nothing and fails when a
committed file differs from what it makes (the test generated_reference_sql).

The build turns velbrina.sql into velbrina.sqlite with the sqlite3 tool. FONTI.txt holds the
rows of the database's table Fonti, written by sources_text() below, and is installed beside the
program, to be read without sqlite3."""
import csv
import pathlib
import sqlite3
import sys
import textwrap

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(ROOT / "scripts" / "lib"))
from generated import write_or_check  # noqa: E402
DATA = ROOT / "assets" / "reference-data"

FRAME_TABLES = {
    "Legno": "TabellaTelaioLegno",
    "PVC": "TabellaTelaioPVC",
    "Metallo taglio termico": "TabellaTelaioMetalloTaglioT",
    "Metallo no taglio termico": "TabellaTelaioMetalloNoTaglioT",
    "Misto": "TabellaTelaioMisto",
}


# The columns of the table Fonti, and the fonti.csv columns they are filled from.
FONTI_COLUMNS = {"Lista": "lista", "Voce": "voce", "Grandezza": "grandezza", "Valore": "valore",
                 "Tipo": "tipo", "Fonte": "fonte", "Nota": "nota"}

# The heading of each list in FONTI.txt: what the values are and the tables that hold them.
SOURCE_HEADINGS = {
    "provinces": "Province: gradi giorno e zona climatica del capoluogo (tabella Provincie)",
    "boundaries": "Ambiente di confine: coefficiente (tabella Ambiente)",
    "heating-systems": "Impianto termico: fattore di energia primaria non rinnovabile "
                       "(tabella TabellaRend)",
    "shutters": "Chiusure oscuranti: resistenza termica supplementare "
                "(tabelle Tabellatipochiusure e Tabellatipochiusurefinali)",
    "frames-glass": "Infissi: trasmittanza di vetro, telaio e finestra (tabelle TabellaTelaio...)",
    "formula": "Costanti della formula del risparmio",
}
# The worked example of the formula in FONTI.txt, a declaration as the window makes it. Each
# line is a symbol, its value with every digit of the double the program holds and, for a value
# read from the database, the items it is read for; a figure the program computes has none.
# generate() checks the values read against the CSV files; tests/tst_workedexample.cpp recomputes
# every figure with the program's core, and checks that the README and the manual pages give the
# same lines and the same misreadings (EXAMPLE_MISREADINGS).
EXAMPLE = [
    ("U", "2.8", ("PVC", "Doppio vetro 4-12-4")),
    ("R_in", "0.12", ("Avv. alluminio, perm. media",)),
    ("R_fin", "0.31", ("Avv. coibentato, perm. molto bassa",)),
    ("S", "2.8", ()),
    ("GG", "2404", ("MI",)),
    ("k", "1.0", ("Esterno",)),
    ("rendim", "1.24", ("Caldaia tradizionale a metano",)),
    ("U_in", "2.095808383233533", ()),
    ("U_fin", "1.4989293361884368", ()),
    ("Ucorr_in", "2.37748502994012", ()),
    ("Ucorr_fin", "2.019357601713062", ()),
    ("Risparmio_in", "76.17457361705385", ()),
    ("Risparmio_fin", "140.7408164223726", ()),
    ("Risparmio", "64.56624280531875", ()),
]
EXAMPLE_SHOWN = "64.57"
# The heating system's fp_nren and eta_gen, whose ratio rendim is; then what a reader gets who
# rounds every line to 4 decimals before the next, who takes that ratio unrounded in place of
# rendim, and who takes eta_gen in place of rendim.
EXAMPLE_RATIO = ("1.05", "0.85")
EXAMPLE_MISREADINGS = ("64.58", "64.32", "44.26")


def example_lines(result_word="arrotondato", unit="kWh/anno"):
    """The lines of the worked example, without indentation."""
    lines = []
    for symbol, value, items in EXAMPLE:
        line = f"{symbol:<13} = {value}"
        if symbol == "Risparmio":
            line += f", {result_word} {EXAMPLE_SHOWN} {unit}"
        elif items:
            line = f"{line:<23}" + ", ".join(f'"{item}"' for item in items)
        lines.append(line)
    return lines


SOURCES_INTRO = """\
Velbrina: da dove vengono i valori di riferimento

Questo file riporta riga per riga la tabella Fonti del database velbrina.sqlite che accompagna
il programma: per ogni valore, la voce, la grandezza, il valore, il tipo, la fonte e una nota.
Il tipo è:
  fonte    il valore è uguale a una riga di un testo pubblicato, citato con l'atto, la sua
           pubblicazione ufficiale, il punto dell'atto e la copia letta con la sua pagina;
  calcolo  il valore è ricavato da altri valori con il metodo indicato;
  ipotesi  nessun testo pubblico letto lo dà: la nota dice cosa si assume e perché.
Dove un dato della citazione non è noto, la citazione dice "non identificato".

Come si calcola il risparmio
----------------------------

"Calcola" usa questi valori; di quelli letti dal database si dà la colonna e la tabella, e fra
parentesi la grandezza con cui questo file li elenca:
  U       trasmittanza dell'infisso, W/m²K: [Trasmittanza Infisso] della tabella del telaio
          scelto (TabellaTelaio...) nella riga del vetro scelto (uw, vedi "Infissi"), oppure
          digitata;
  R_in    resistenza termica supplementare della chiusura iniziale, m²K/W: [Resistenza supp]
          della tabella Tabellatipochiusure (delta_r, vedi "Chiusure oscuranti"), oppure
          digitata con "Altra";
  R_fin   la stessa resistenza per la chiusura finale: [Resistenza supp] della tabella
          Tabellatipochiusurefinali (delta_r), oppure digitata con "Altra";
  S       superficie della chiusura oscurante, m², digitata;
  GG      gradi giorno del capoluogo della provincia: GradiGiorno della tabella Provincie
          (gradi_giorno, vedi "Province");
  k       coefficiente dell'ambiente di confine: Coeff della tabella Ambiente (coeff, vedi
          "Ambiente di confine");
  rendim  fattore dell'impianto termico: Rendim della tabella TabellaRend (rendim, vedi
          "Impianto termico"), il valore salvato con due decimali, ricavato da fP,nren / ηgen
          (fp_nren / eta_gen). Il programma legge il valore salvato: non ricalcola il rapporto
          e non usa eta_gen;
  0.6     peso della trasmittanza con la chiusura (f_shut) e 0.4 = 1 − 0.6 quello della
          trasmittanza senza chiusura (vedi "Costanti della formula del risparmio");
  0.0216  fattore della formula, 0.024 × 0.9 (ipotesi, vedi "Costanti della formula del
          risparmio").

  U_in          = 1 / (1 / U + R_in)
  U_fin         = 1 / (1 / U + R_fin)
  Ucorr_in      = 0.6 × U_in + 0.4 × U
  Ucorr_fin     = 0.6 × U_fin + 0.4 × U
  Risparmio_in  = S × (U − Ucorr_in) × 0.0216 × k × GG × rendim
  Risparmio_fin = S × (U − Ucorr_fin) × 0.0216 × k × GG × rendim
  Risparmio     = Risparmio_fin − Risparmio_in   (kWh/anno)

Nessun valore intermedio viene arrotondato. Le operazioni sono fatte nell'ordine scritto, in
doppia precisione (IEEE 754, circa 16 cifre significative): il solo arrotondamento prima della
fine è quello che la macchina fa di ogni operazione alla sedicesima cifra circa, e chi rifà il
conto non deve arrotondare nulla. Solo il risparmio è arrotondato, a due decimali (un valore
esattamente a metà va alla cifra pari), e mostrato senza zeri finali dopo il primo decimale
(5.0, 5.2, 5.23).

Un esempio da rifare a mano, che si ottiene anche nella finestra scegliendo le voci scritte a
destra e digitando 2.80 come superficie. Ogni valore è scritto con tutte le cifre del numero che
il programma usa, e ogni riga si calcola dalle righe sopra così come sono scritte:

""" + "\n".join("  " + line for line in example_lines()) + "\n\n" + textwrap.fill(
    f"Arrotondando ogni riga a 4 decimali prima della successiva si otterrebbe "
    f"{EXAMPLE_MISREADINGS[0]}. rendim = {EXAMPLE[6][1]} è il valore salvato: con il rapporto "
    f"fp_nren / eta_gen = {EXAMPLE_RATIO[0]} / {EXAMPLE_RATIO[1]} non arrotondato al suo posto "
    f"si otterrebbe {EXAMPLE_MISREADINGS[1]}, e con eta_gen = {EXAMPLE_RATIO[1]} si otterrebbe "
    f"{EXAMPLE_MISREADINGS[2]}.", width=96, break_long_words=False,
    break_on_hyphens=False) + "\n"


# Where the worked example's values read from the database come from: the CSV file, the columns
# of its items, the column of the value and, for a shutter, the lists that make its table.
EXAMPLE_READS = {
    "U": ("frames-glass.csv", ("tipo_di_telaio", "tipo_di_vetro"), "uw", None),
    "R_in": ("shutters.csv", ("tipo_di_chiusura",), "delta_r", ("iniziale", "entrambe")),
    "R_fin": ("shutters.csv", ("tipo_di_chiusura",), "delta_r", ("finale", "entrambe")),
    "GG": ("provinces.csv", ("sigla",), "gradi_giorno", None),
    "k": ("boundaries.csv", ("confine",), "coeff", None),
    "rendim": ("heating-systems.csv", ("impianto_termico",), "rendim", None),
}


def example_faults():
    """Each value of the worked example that is not its CSV file's value for its items."""
    def lookup(name, keys, items, column, lists):
        found = [r[column] for r in rows(name) if tuple(r[k] for k in keys) == items
                 and (lists is None or r["list"] in lists)]
        return found[0] if len(found) == 1 else None

    faults = []
    reads = [(symbol, value, items, EXAMPLE_READS[symbol]) for symbol, value, items in EXAMPLE
             if symbol in EXAMPLE_READS]
    system = next(items for symbol, _, items in EXAMPLE if symbol == "rendim")
    reads += [(column, value, system, ("heating-systems.csv", ("impianto_termico",), column, None))
              for column, value in zip(("fp_nren", "eta_gen"), EXAMPLE_RATIO)]
    for symbol, value, items, (name, keys, column, lists) in reads:
        found = lookup(name, keys, items, column, lists)
        if found is None or float(found) != float(value):
            faults.append(f"{symbol} = {value} for {items}, {name} {column}: {found}")
    return faults


def sources_text(fonti):
    """FONTI.txt: the rows of the table Fonti (dicts by column name) as plain text, in order."""
    out = [SOURCES_INTRO]
    heading = None
    for r in fonti:
        if r["Lista"] != heading:
            heading = r["Lista"]
            title = SOURCE_HEADINGS.get(heading, heading)
            out += ["", title, "=" * len(title), ""]
        out.append(f"{r['Voce']}: {r['Grandezza']} = {r['Valore']} ({r['Tipo']})")
        for label, text in (("Fonte", r["Fonte"]), ("Nota", r["Nota"])):
            if text:
                out.append(textwrap.fill(text, width=100, initial_indent=f"    {label}: ",
                                         subsequent_indent=" " * 10, break_long_words=False,
                                         break_on_hyphens=False))
        out.append("")
    return "\n".join(out).rstrip("\n") + "\n"


def database_sources_text(path):
    """FONTI.txt as made from the table Fonti of a database file, which is only read: what a
    package's copy of FONTI.txt must equal."""
    db = sqlite3.connect(pathlib.Path(path).resolve().as_uri() + "?mode=ro", uri=True)
    try:
        got = db.execute(f"SELECT {', '.join(FONTI_COLUMNS)} FROM Fonti ORDER BY rowid").fetchall()
    finally:
        db.close()
    return sources_text([dict(zip(FONTI_COLUMNS, r)) for r in got])


def rows(name):
    with open(DATA / name, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def text(value):
    return "'" + value.replace("'", "''") + "'"


def real(value):
    # Stored as REAL so that the window shows 1.0 and 0.19, not 1 and .19.
    return repr(float(value))


def insert(out, table, columns, values):
    out.append(f"INSERT INTO {table} ({', '.join(columns)}) VALUES ({', '.join(values)});")


def generate():
    """The files this script writes: {path: text}."""
    faults = example_faults()
    if faults:
        raise SystemExit("the worked example of FONTI.txt reads other values than the CSV "
                         "files give:\n  " + "\n  ".join(faults))
    out = [
        "-- Reference data of Velbrina. Generated by scripts/make-reference-sql.py from",
        "-- assets/reference-data/*.csv (the source of each value in fonti.csv and in the table "
        "Fonti).",
        "-- Do not edit by hand.",
        "-- In every list table the item 'Seleziona' has the highest rowid, so that the window",
        "-- starts with nothing chosen.",
        "PRAGMA foreign_keys = OFF;",
        "BEGIN TRANSACTION;",
        "",
    ]

    out.append("CREATE TABLE Provincie (Provincia TEXT NOT NULL, GradiGiorno INTEGER);")
    for r in rows("provinces.csv"):
        insert(out, "Provincie", ["Provincia", "GradiGiorno"],
               [text(r["sigla"]), str(int(r["gradi_giorno"]))])
    insert(out, "Provincie", ["Provincia"], [text("Seleziona")])
    out.append("")

    out.append("CREATE TABLE Ambiente (Confine TEXT NOT NULL, Coeff REAL);")
    for r in rows("boundaries.csv"):
        insert(out, "Ambiente", ["Confine", "Coeff"], [text(r["confine"]), real(r["coeff"])])
    insert(out, "Ambiente", ["Confine"], [text("Seleziona")])
    out.append("")

    out.append("CREATE TABLE TabellaRend ([Impianto termico] TEXT NOT NULL, Rendim REAL);")
    for r in rows("heating-systems.csv"):
        insert(out, "TabellaRend", ["[Impianto termico]", "Rendim"],
               [text(r["impianto_termico"]), real(r["rendim"])])
    insert(out, "TabellaRend", ["[Impianto termico]"], [text("Seleziona")])
    out.append("")

    shutters = rows("shutters.csv")
    for table, lists in (("Tabellatipochiusure", ("iniziale", "entrambe")),
                         ("Tabellatipochiusurefinali", ("finale", "entrambe"))):
        out.append(f"CREATE TABLE {table} ([Tipo di chiusura] TEXT NOT NULL, "
                   "[Resistenza supp] REAL);")
        for r in shutters:
            if r["list"] in lists:
                insert(out, table, ["[Tipo di chiusura]", "[Resistenza supp]"],
                       [text(r["tipo_di_chiusura"]), real(r["delta_r"])])
        insert(out, table, ["[Tipo di chiusura]"], [text("Altra")])
        insert(out, table, ["[Tipo di chiusura]"], [text("Seleziona")])
        out.append("")

    windows = rows("frames-glass.csv")
    frames = list(dict.fromkeys(r["tipo_di_telaio"] for r in windows))
    glasses = list(dict.fromkeys(r["tipo_di_vetro"] for r in windows))
    assert frames == list(FRAME_TABLES), frames

    out.append("CREATE TABLE [Tipo di telaio] ([Tipo di telaio] TEXT NOT NULL);")
    for name in frames + ["Seleziona"]:
        insert(out, "[Tipo di telaio]", ["[Tipo di telaio]"], [text(name)])
    out.append("")

    out.append("CREATE TABLE [Tipo di vetro] ([Tipo di vetro] TEXT NOT NULL);")
    for name in glasses + ["Seleziona"]:
        insert(out, "[Tipo di vetro]", ["[Tipo di vetro]"], [text(name)])
    out.append("")

    for frame, table in FRAME_TABLES.items():
        out.append(f"CREATE TABLE {table} ([Tipo di vetro] TEXT NOT NULL, "
                   "[Trasmittanza Infisso] REAL);")
        for r in windows:
            if r["tipo_di_telaio"] == frame:
                insert(out, table, ["[Tipo di vetro]", "[Trasmittanza Infisso]"],
                       [text(r["tipo_di_vetro"]), real(r["uw"])])
        out.append("")

    # Where every value comes from, for whoever opens the file with the sqlite3 tool; the
    # program does not read this table.
    # The same rows go into FONTI.txt.
    out.append("CREATE TABLE Fonti ("
               + ", ".join(f"{c} TEXT NOT NULL" for c in FONTI_COLUMNS) + ");")
    fonti = [{column: r[field] for column, field in FONTI_COLUMNS.items()}
             for r in rows("fonti.csv")]
    for r in fonti:
        insert(out, "Fonti", list(FONTI_COLUMNS), [text(v) for v in r.values()])
    out.append("")

    out.append("COMMIT;")
    return {ROOT / "assets" / "velbrina.sql": "\n".join(out) + "\n",
            ROOT / "assets" / "FONTI.txt": sources_text(fonti)}


def main():
    return write_or_check(generate(), sys.argv[1:], ROOT, "scripts/make-reference-sql.py")


if __name__ == "__main__":
    sys.exit(main())
