/*
 * Builds the message boxes and sentences that tests compare with what the program shows when its
 * database is damaged, locked, incomplete or not the shipped one. engineFailure() turns SQLite's
 * English message into the Italian explanation, and listReadErrors() sets it under the two
 * headings of a list. itemTwice() and outOfRange() word faults in the data, naming the table
 * through amongFor(). The functions at the end describe the state of the window's seven lists as
 * short strings. ShownBox compares titles and texts whole, so a single differing character makes
 * two boxes unequal.
 */
#include "readerrors.h"

#include "widget.h"

#include <QDir>
#include <QFileInfo>

// The position in this table is the list number taken by the functions below. It follows the order
// of the boxes in listsShown(), so the two must be changed together.
const ListReads kListReads[7] = {
    {"Provincie", "Errore durante la lettura delle province:",
     "Errore durante la lettura dell\u2019ultima provincia:"},
    {"Ambiente", "Errore durante la lettura degli ambienti:",
     "Errore durante la lettura dell\u2019ultimo ambiente:"},
    {"TabellaRend", "Errore durante la lettura degli impianti:",
     "Errore durante la lettura dell\u2019ultimo tipo impianto:"},
    {"Tabellatipochiusure", "Errore durante la lettura del tipo di chiusura iniziale:",
     "Errore durante la lettura dell\u2019ultima chiusure IN:"},
    {"Tabellatipochiusurefinali", "Errore durante la lettura del tipo di chiusura finale:",
     "Errore durante la lettura dell\u2019ultima chiusure FIN:"},
    {"Tipo di telaio", "Errore durante la lettura del tipo di telaio:",
     "Errore durante la lettura dell\u2019ultimo tipo di telaio:"},
    {"Tipo di vetro", "Errore durante la lettura del tipo di vetro:",
     "Errore durante la lettura dell\u2019ultimo tipo di vetro:"},
};

namespace {

const QString kRestore = QStringLiteral(
    "Va rimesso il file velbrina.sqlite fornito con Velbrina (reinstallando il programma o "
    "estraendo di nuovo il file dallo ZIP).");
// For the cases where another program is in the way: the remedy is to close it and try again, not
// to replace the file.
const QString kCloseTheOther =
    QStringLiteral("Va chiuso quel programma, poi ripetuta la scelta o il calcolo.");

}  // namespace

// Offers correcting the file as well as putting the shipped one back, unlike kRestore. It ends the
// messages about what the database contains.
const QString kRepairOrRestoreSentence = QStringLiteral(
    "Il file va corretto, oppure va rimesso quello fornito con Velbrina (reinstallando il "
    "programma o estraendo di nuovo il file dallo ZIP).");

// Tries a missing table or column first, then the fixed messages, then a general sentence. Each
// result ends with the engine's own words on a second line.
QString engineFailure(const QString& engine)
{
    const QString detail = "\n(messaggio di SQLite: " + engine + ")";
    // These two messages end in a name, so only their beginning is compared and the rest is
    // carried over. For "no such table: Ambiente" the prefix is 15 characters long, mid(15) leaves
    // "Ambiente", and the text begins "nel database manca la tabella Ambiente".
    for (const auto& [prefix, what] : {std::pair{"no such table: ", "la tabella "},
                                       std::pair{"no such column: ", "la colonna "}})
        if (engine.startsWith(prefix))
            return "nel database manca " + QString(what) + engine.mid(int(qstrlen(prefix)))
                   + ", che Velbrina legge: il file non è quello fornito con questa versione di "
                     "Velbrina. "
                   + kRestore + detail;
    const struct {
        const char* engine;
        QString told;
    } kinds[] = {
        {"file is not a database",
         "il file velbrina.sqlite non è un database SQLite: è danneggiato, o al suo posto c’è un "
         "altro file. "
             + kRestore},
        {"database disk image is malformed", "il file velbrina.sqlite è danneggiato. " + kRestore},
        {"disk I/O error",
         "il file velbrina.sqlite non si è potuto leggere dal disco: al suo posto c’è una "
         "cartella, o il disco ha dato un errore. "
             + kRestore},
        {"unable to open database file",
         "il file velbrina.sqlite non si può aprire: mancano i permessi per leggerlo, o al suo "
         "posto c’è una cartella. Va rimesso il file fornito con Velbrina (reinstallando il "
         "programma o estraendo di nuovo il file dallo ZIP), o chiesto a chi amministra il "
         "computer il permesso di leggerlo."},
        {"database is locked",
         "un altro programma tiene bloccato il database, per esempio mentre lo modifica. "
             + kCloseTheOther},
        {"attempt to write a readonly database",
         "il database non si è potuto leggere senza cambiarlo: un altro programma lo sta "
         "modificando, o ha lasciato accanto un suo file. "
             + kCloseTheOther},
        {"string or blob too big",
         "il database contiene un valore più lungo di 100.000 byte, più di quanti Velbrina ne "
         "legga: il file non è quello fornito con Velbrina. "
             + kRepairOrRestoreSentence},
        {"out of memory",
         "la lettura del database ha chiesto più memoria di quanta Velbrina ne conceda: il file "
         "non è quello fornito con Velbrina. "
             + kRepairOrRestoreSentence},
    };
    // The whole message has to match, capitals included. "database is locked" finds its entry,
    // while "database table is locked" goes on to the general sentence below.
    for (const auto& kind : kinds)
        if (engine == QLatin1String(kind.engine))
            return kind.told + detail;
    return "il database non si è potuto leggere: il file non è quello fornito con Velbrina, o è "
           "danneggiato. "
           + kRestore + detail;
}

// `list` runs from 0 to 6 and is not checked. The headings hold a typographic apostrophe in
// places, so they are decoded as UTF-8; the reason follows on a new line.
ShownBox allItemsError(int list, const QString& reason)
{
    return warning("Errore Query", QString::fromUtf8(kListReads[list].allItems) + '\n' + reason);
}

ShownBox defaultError(int list, const QString& reason)
{
    return warning("Errore Query", QString::fromUtf8(kListReads[list].defaultItem) + '\n' + reason);
}

// Both boxes give the same reason under different headings, the one for all the items first. Order
// counts when lists of boxes are compared.
QList<ShownBox> listReadErrors(int list, const QString& engine)
{
    return {allItemsError(list, engineFailure(engine)), defaultError(list, engineFailure(engine))};
}

QList<ShownBox> allListReadErrors(const QString& engine)
{
    QList<ShownBox> boxes;
    // Seven is the length of kListReads. The result holds fourteen boxes, two for each list, not
    // seven first headings followed by seven second ones.
    for (int list = 0; list < 7; ++list)
        boxes << listReadErrors(list, engine);
    return boxes;
}

QString amongFor(const QString& table)
{
    static const QMap<QString, QString> among{
        {"Provincie", "fra le province"},
        {"Ambiente", "fra gli ambienti di confine"},
        {"TabellaRend", "fra gli impianti termici"},
        {"Tabellatipochiusure", "fra le chiusure oscuranti iniziali"},
        {"Tabellatipochiusurefinali", "fra le chiusure oscuranti finali"},
        {"Tipo di telaio", "fra i tipi di telaio"},
        {"Tipo di vetro", "fra i tipi di vetro"},
        {"TabellaTelaioLegno", "fra le trasmittanze del telaio Legno"},
        {"TabellaTelaioPVC", "fra le trasmittanze del telaio PVC"},
        {"TabellaTelaioMetalloTaglioT", "fra le trasmittanze del telaio Metallo taglio termico"},
        {"TabellaTelaioMetalloNoTaglioT",
         "fra le trasmittanze del telaio Metallo no taglio termico"},
        {"TabellaTelaioMisto", "fra le trasmittanze del telaio Misto"},
    };
    // value() would give an empty string for an unknown table, and the expected sentence would
    // silently lack a phrase; stopping here shows the missing entry at once.
    if (!among.contains(table))
        qFatal("no name for the table %s", qPrintable(table));
    return among.value(table);
}

// For the item MI in column Provincia of table Provincie, the text says that 'MI' "compare più di
// una volta fra le province", then names the table and column in brackets. `spellings` is for
// entries that differ as written but count as one, and is left empty otherwise.
QString itemTwice(const QString& item, const QString& table, const QString& column,
                  const QStringList& spellings)
{
    QString text = "nel database la voce '" + item + "' compare più di una volta " + amongFor(table)
                   + " (nel file: tabella " + table + ", colonna " + column + ")";
    // The separator carries the inner quotes and the surrounding text the outer ones: MI and mi
    // give "scritta 'MI' e 'mi'".
    if (!spellings.isEmpty())
        text += ", scritta '" + spellings.join("' e '")
                + "': il database non distingue queste scritture";
    return text + ". " + kRepairOrRestoreSentence;
}

// The value and the range come as finished text and are inserted unchanged, so the caller must
// write them just as the program does, decimal sign included.
QString outOfRange(const QString& table, const QString& column, const QString& item,
                   const QString& value, const QString& range)
{
    return "nel database il valore per '" + item + "' " + amongFor(table) + " è " + value
           + ", fuori dall’intervallo ammesso, " + range + " (nel file: tabella " + table
           + ", colonna " + column + "). " + kRepairOrRestoreSentence;
}

// The file must exist when this is called, because canonicalFilePath() gives an empty string
// otherwise. It also resolves links and relative parts, and the separators become the platform's.
ShownBox notShippedBox(const QString& path)
{
    return warning(
        "Attenzione",
        "Il database '" + QDir::toNativeSeparators(QFileInfo(path).canonicalFilePath())
            + "' non è quello fornito con questa versione di Velbrina: i suoi valori possono "
              "essere diversi da quelli citati in FONTI.txt e usati dalla versione fornita di "
              "Velbrina. Il risparmio mostrato dopo questo messaggio, e ogni altro fino alla "
              "chiusura del programma, è calcolato con i valori di questo file. Per usare i "
              "valori forniti va rimesso il file fornito con Velbrina (reinstallando il "
              "programma o estraendo di nuovo il file dallo ZIP).");
}

// Each list becomes its number of items, a colon and the text it shows: seven items with
// "Seleziona" chosen give "7:Seleziona", and a list without items gives "0:".
QStringList listsShown(const Widget& w)
{
    QStringList shown;
    for (const QComboBox* box :
         {w.comboBox_Prov, w.comboBox_Amb, w.comboBox_impterm, w.comboBox_ChiuIN,
          w.comboBox_ChiuFin, w.comboBox_tipotelaio, w.comboBox_tipovetro})
        shown << QString::number(box->count()) + ':' + box->currentText();
    return shown;
}

// The counts include the "Seleziona" item: the frame list has 6 for its five frame types. They
// have to follow any change in the number of shipped rows.
QStringList shippedLists()
{
    return {"108:Seleziona", "7:Seleziona", "13:Seleziona", "16:Seleziona",
            "14:Seleziona",  "6:Seleziona", "7:Seleziona"};
}

// Uses the same list numbers as kListReads: list 6 with the state "0:" gives the shipped lists
// with the glass types empty.
QStringList shippedListsBut(int list, const QString& state)
{
    QStringList lists = shippedLists();
    lists[list] = state;
    return lists;
}

QStringList emptyLists() { return QStringList(7, QStringLiteral("0:")); }
