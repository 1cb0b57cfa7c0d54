"""The form of the program's window filled in with real key presses, as a person using the
keyboard does, and the declaration then expected from the shipped database."""
import time

from velbrina_test.x11 import keys

# What the tests enter, by item text; the keys to reach each item come from the database.
CHOICES = {
    "province": "MI",
    "boundary": "Esterno",
    "system": "Caldaia a condensazione a metano",
    "shutter_in": "Avv. PVC o legno, perm. elevata",
    "shutter_fin": "Avv. coibentato, perm. molto bassa",
    "frame": "Legno",
    "glass": "Doppio vetro 4-12-4",
}
SURFACE_KEYS = ["2", "comma", "8"]  # typed as "2,8", shown as 2.8, checked to 2.80
SURFACE_TEXT = "2.80"


def list_index(db, column, table, item):
    rows = [r[0] for r in db.execute(f"SELECT {column} FROM {table}")]
    return rows.index(item)


def choose(env, db, what, column, table):
    """The focused list: Home to its first item, then Down to the item."""
    index = list_index(db, column, table, CHOICES[what])
    keys(env, "Home", *(["Down"] * index), delay=20)


def fill_in(env, db):
    """From the province list, which has the keyboard, every field of the form, then
    "Calcola" pressed."""
    choose(env, db, "province", "Provincia", "Provincie")
    keys(env, "Tab")
    choose(env, db, "boundary", "Confine", "Ambiente")
    keys(env, "Tab")
    choose(env, db, "system", "[Impianto termico]", "TabellaRend")
    keys(env, "Tab", *SURFACE_KEYS, "Tab")
    choose(env, db, "shutter_in", "[Tipo di chiusura]", "Tabellatipochiusure")
    keys(env, "Tab")
    choose(env, db, "shutter_fin", "[Tipo di chiusura]", "Tabellatipochiusurefinali")
    keys(env, "Tab")  # the resistance fields are disabled: on to the frame
    choose(env, db, "frame", "[Tipo di telaio]", "[Tipo di telaio]")
    keys(env, "Tab")
    choose(env, db, "glass", "[Tipo di vetro]", "[Tipo di vetro]")
    keys(env, "Tab", "Tab", "space")  # past the check box to "Calcola", pressed
    time.sleep(0.3)


def expected_report(db, date):
    def one(sql, key):
        return db.execute(sql, (key,)).fetchone()[0]

    r_in = one("SELECT [Resistenza supp] FROM Tabellatipochiusure WHERE [Tipo di chiusura] = ?",
               CHOICES["shutter_in"])
    r_fin = one("SELECT [Resistenza supp] FROM Tabellatipochiusurefinali "
                "WHERE [Tipo di chiusura] = ?", CHOICES["shutter_fin"])
    u = one("SELECT [Trasmittanza Infisso] FROM TabellaTelaioLegno WHERE [Tipo di vetro] = ?",
            CHOICES["glass"])
    gg = one("SELECT GradiGiorno FROM Provincie WHERE Provincia = ?", CHOICES["province"])
    k = one("SELECT Coeff FROM Ambiente WHERE Confine = ?", CHOICES["boundary"])
    eta = one("SELECT Rendim FROM TabellaRend WHERE [Impianto termico] = ?", CHOICES["system"])
    s = float(SURFACE_TEXT)
    u_in = 1 / (1 / u + r_in)
    u_fin = 1 / (1 / u + r_fin)
    c_in = 0.6 * u_in + 0.4 * u
    c_fin = 0.6 * u_fin + 0.4 * u
    net = s * (u - c_fin) * 0.0216 * k * gg * eta - s * (u - c_in) * 0.0216 * k * gg * eta
    saving = repr(float("%.2f" % net))
    return [
        "CHIUSURA OSCURANTE N:", "*" * 74, "DATI INSERITI:", "*" * 74, "",
        f"Provincia: {CHOICES['province']}",
        f"Tipo di generatore: {CHOICES['system']}",
        f"Superficie [m\u00b2]: {SURFACE_TEXT}",
        f"Trasmittanza Infisso [W/m\u00b2K]: {u!r}",
        f"Confine: {CHOICES['boundary']}",
        f"Tipo di chiusura oscurante iniziale: {CHOICES['shutter_in']}",
        f"Tipo di chiusura oscurante finale: {CHOICES['shutter_fin']}",
        f"Resistenza termica supplementare iniziale [m\u00b2K/W]: {r_in!r}",
        f"Resistenza termica supplementare finale [m\u00b2K/W]: {r_fin!r}",
        "_" * 76,
        f"Risparmio di energia primaria non rinnovabile [kWh/anno]: {saving}",
        "_" * 76,
        f"Data: {date.strftime('%d/%m/%Y')}", "",
        "Il dichiarante (timbro e firma)",
    ]
