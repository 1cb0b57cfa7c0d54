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

"Calcola" usa questi valori:
  U       trasmittanza dell'infisso, W/m²K: data dal telaio e dal vetro scelti (tabelle
          TabellaTelaio..., vedi "Infissi") oppure digitata;
  R_in    resistenza termica supplementare della chiusura iniziale, m²K/W (tabella
          Tabellatipochiusure, vedi "Chiusure oscuranti"), oppure digitata con "Altra";
  R_fin   la stessa resistenza per la chiusura finale (tabella Tabellatipochiusurefinali);
  S       superficie della chiusura oscurante, m², digitata;
  GG      gradi giorno del capoluogo della provincia (tabella Provincie, vedi "Province");
  k       coefficiente dell'ambiente di confine (tabella Ambiente, vedi "Ambiente di confine");
  eta     fattore dell'impianto termico, fP,nren / ηgen (tabella TabellaRend, vedi "Impianto
          termico");
  0.6     peso della trasmittanza con la chiusura (f_shut) e 0.4 = 1 − 0.6 quello della
          trasmittanza senza chiusura (vedi "Costanti della formula del risparmio");
  0.0216  fattore della formula, 0.024 × 0.9 (ipotesi, vedi "Costanti della formula del
          risparmio").

  U_in          = 1 / (1 / U + R_in)
  U_fin         = 1 / (1 / U + R_fin)
  Ucorr_in      = 0.6 × U_in + 0.4 × U
  Ucorr_fin     = 0.6 × U_fin + 0.4 × U
  Risparmio_in  = S × (U − Ucorr_in) × 0.0216 × k × GG × eta
  Risparmio_fin = S × (U − Ucorr_fin) × 0.0216 × k × GG × eta
  Risparmio     = Risparmio_fin − Risparmio_in   (kWh/anno)

Le operazioni sono fatte nell'ordine scritto, in doppia precisione, ciascuna arrotondata per conto
suo; il risparmio è poi arrotondato a due decimali (un valore esattamente a metà va alla cifra
pari) e mostrato senza zeri finali dopo il primo decimale (5.0, 5.2, 5.23). Un esempio da rifare
a mano: U = 2.8, R_in = 0.12, R_fin = 0.25, S = 2, k = 1, GG = 500, eta = 0.9 danno
U_in = 2.0958, U_fin = 1.6471, Ucorr_in = 2.3775, Ucorr_fin = 2.1082, Risparmio_in = 8.2137,
Risparmio_fin = 13.4479 e un risparmio di 5.23 kWh/anno.
"""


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
