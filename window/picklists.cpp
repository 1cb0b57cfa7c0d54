// The reference database: connections and the seven picklists with their default items.
#include "widget.h"

#include <QComboBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>

namespace {

// The values index kPickLists, so a list added or moved here must be added or moved there in the
// same place: Telaio is 5, the sixth row.
enum PickListId { Prov, Amb, Imp, ChiuIN, ChiuFIN, Telaio, Vetro };

// Column and table of each picklist are fixed here; no statement is ever built from other text.
const Widget::PickList kPickLists[] = {
    {&Ui_Widget::comboBox_Prov, "Provincia", "Provincie",
     "Errore durante la lettura delle province:",
     "Errore durante la lettura dell\u2019ultima provincia:"},
    {&Ui_Widget::comboBox_Amb, "Confine", "Ambiente", "Errore durante la lettura degli ambienti:",
     "Errore durante la lettura dell\u2019ultimo ambiente:"},
    {&Ui_Widget::comboBox_impterm, "[Impianto termico]", "TabellaRend",
     "Errore durante la lettura degli impianti:",
     "Errore durante la lettura dell\u2019ultimo tipo impianto:"},
    {&Ui_Widget::comboBox_ChiuIN, "[Tipo di chiusura]", "Tabellatipochiusure",
     "Errore durante la lettura del tipo di chiusura iniziale:",
     "Errore durante la lettura dell\u2019ultima chiusure IN:"},
    {&Ui_Widget::comboBox_ChiuFin, "[Tipo di chiusura]", "Tabellatipochiusurefinali",
     "Errore durante la lettura del tipo di chiusura finale:",
     "Errore durante la lettura dell\u2019ultima chiusure FIN:"},
    {&Ui_Widget::comboBox_tipotelaio, "[Tipo di telaio]", "[Tipo di telaio]",
     "Errore durante la lettura del tipo di telaio:",
     "Errore durante la lettura dell\u2019ultimo tipo di telaio:"},
    {&Ui_Widget::comboBox_tipovetro, "[Tipo di vetro]", "[Tipo di vetro]",
     "Errore durante la lettura del tipo di vetro:",
     "Errore durante la lettura dell\u2019ultimo tipo di vetro:"},
};

// A list read stops, as a failed read, at more items or more text than any list of the window
// could use: the longest list of the shipped file has 108 items and 1,000 characters.
constexpr qsizetype kMaxItems = 200000;
// Summed over all items of one list and counted in QString units of two bytes, so the limit is
// about 16 MB of text.
constexpr qsizetype kMaxItemText = 8000000;

// For Prov this gives "SELECT Provincia FROM Provincie". Names with spaces carry their brackets in
// kPickLists already. There is no ORDER BY, so the box shows the rows in the order the database
// returns them.
QString allItemsStatement(const Widget::PickList& list)
{
    return QStringLiteral("SELECT %1 FROM %2")
        .arg(QLatin1String(list.column), QLatin1String(list.table));
}

// With the row's rowid beside the item: a view in the table's place gives NULL for it.
QString defaultStatement(const Widget::PickList& list)
{
    // The highest rowid comes first, so the single row returned is the last one of the table; an
    // empty table returns none.
    return QStringLiteral("SELECT %1, rowid FROM %2 ORDER BY rowid DESC LIMIT 1")
        .arg(QLatin1String(list.column), QLatin1String(list.table));
}

}  // namespace

void Widget::showFailedRead(const QString& firstLine, const QString& reason)
{
    QMessageBox::critical(this, QStringLiteral("Errore database"),
                          firstLine + QLatin1Char('\n') + reason);
}

// Gives nothing only after telling the user why, so callers just stop and show no second message.
std::optional<DbConnection> Widget::get_db_connection()
{
    const QString path = QString::fromLatin1(kDatabaseFile);
    // Tested before any open, so that a missing database is never created.
    if (!QFileInfo::exists(path)) {
        QMessageBox::warning(this, QStringLiteral("Attenzione"),
                             QStringLiteral("Il database 'velbrina.sqlite' non esiste."));
        return std::nullopt;
    }
    QString error;
    std::optional<DbConnection> connection = DbConnection::open(path, error);
    if (!connection)
        QMessageBox::critical(this, QStringLiteral("Errore Database"),
                              QStringLiteral("Errore di connessione al database:\n") + error);
    return connection;
}

bool Widget::readRows(const QString& statement, const char* failureLine,
                      const std::function<std::optional<QString>(const DbRow&)>& row)
{
    const std::optional<DbConnection> connection = get_db_connection();
    if (!connection)
        return false;
    std::optional<QString> refused;
    std::optional<QString> error =
        connection->forEachRow(statement.toUtf8().constData(), nullptr, [&](const DbRow& r) {
            refused = row(r);
            return !refused;
        });
    if (refused)
        error = std::move(refused);
    else if (error)
        error = readFailure(*connection, *error);
    if (!error)
        return true;
    QMessageBox::warning(this, QStringLiteral("Errore Query"),
                         QString::fromUtf8(failureLine) + QLatin1Char('\n') + *error);
    return false;
}

QStringList Widget::readAllItems(const PickList& list)
{
    QStringList items;
    qsizetype text = 0;
    const bool read =
        readRows(allItemsStatement(list), list.allItemsError,
                 [&](const DbRow& row) -> std::optional<QString> {
                     items << row.column(0).toString();
                     text += items.last().size();
                     if (items.size() > kMaxItems || text > kMaxItemText)
                         return QStringLiteral("nel database ci sono più voci %1 di quante un "
                                               "elenco ne possa mostrare %2. %3")
                             .arg(amongForUser(list.table), inFile(list.table),
                                  QString::fromUtf8(kRepairOrRestore));
                     return std::nullopt;
                 });
    if (!read)
        return {};
    // The same text twice, checked once all are read, in a set made large enough at once. (Two
    // items that the engine takes for one, as a column declared COLLATE NOCASE does, are both
    // listed: the lookup of either finds both rows and is refused.)
    QSet<QString> seen;
    seen.reserve(items.size());
    for (const QString& item : std::as_const(items)) {
        const qsizetype before = seen.size();
        seen.insert(item);
        if (seen.size() == before) {
            QMessageBox::warning(this, QStringLiteral("Errore Query"),
                                 QString::fromUtf8(list.allItemsError) + QLatin1Char('\n')
                                     + itemHeldTwice(list.table, list.column, item));
            return {};
        }
    }
    return items;
}

std::optional<QString> Widget::readDefaultItem(const PickList& list, bool* refused)
{
    std::optional<QString> item;
    bool refusal = false;
    const bool read = readRows(
        defaultStatement(list), list.defaultError, [&](const DbRow& row) -> std::optional<QString> {
            const QVariant value = row.column(0);
            refusal = true;
            if (row.column(1).isNull())
                return QStringLiteral("nel database le voci %1 sono in una vista "
                                      "e non in una tabella (nel file: vista %2): "
                                      "non dicono quale sia l’ultima, da mostrare "
                                      "all’avvio, e l’elenco parte da 'Seleziona'. "
                                      "%3")
                    .arg(amongForUser(list.table), unbracketed(list.table),
                         QString::fromUtf8(kRepairOrRestore));
            if (value.isNull())
                return QStringLiteral("nel database l’ultima voce %1, da mostrare "
                                      "all’avvio, è vuota (NULL) %2: l’elenco "
                                      "parte da 'Seleziona'. %3")
                    .arg(amongForUser(list.table), inFile(list.table),
                         QString::fromUtf8(kRepairOrRestore));
            refusal = false;
            item = value.toString();
            return std::nullopt;
        });
    if (refused)
        *refused = refusal || !read;
    return read ? item : std::nullopt;
}

void Widget::fillPickList(const PickList& list)
{
    QComboBox* box = this->*list.box;
    const QStringList items = readAllItems(list);
    box->clear();
    box->addItems(items);
    bool refused = false;
    std::optional<QString> item = readDefaultItem(list, &refused);
    // Without "Seleziona" the list could only start on an item the user did not choose.
    if (item && !items.isEmpty() && !items.contains(kNothingChosen)) {
        QMessageBox::warning(
            this, QStringLiteral("Errore Query"),
            QString::fromUtf8(list.defaultError) + QLatin1Char('\n')
                + QStringLiteral("nel database manca la voce '%1' %2 %3: l’elenco parte senza "
                                 "nessuna voce scelta. %4")
                      .arg(kNothingChosen, amongForUser(list.table), inFile(list.table),
                           QString::fromUtf8(kRepairOrRestore)));
        refused = true;
    }
    // A default that failed or was refused starts the list on "Seleziona" where it has one, on
    // no item otherwise, never on an item the user did not choose.
    // The box holds exactly these items in this order, so the first match in the list is the
    // first item of the box with that text.
    const qsizetype index = refused ? items.indexOf(kNothingChosen)
                            : item  ? items.indexOf(*item)
                                    : 0;
    if (index >= 0 || refused)
        box->setCurrentIndex(int(index));
}

// Selects the first item whose text matches exactly, case included. Without a match the current
// selection stays, and nothing tells the caller.
void Widget::selectItem(QComboBox* box, const QString& text)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i) == text) {
            box->setCurrentIndex(i);
            return;
        }
    }
}

// clang-format off
QStringList Widget::get_provinces() { return readAllItems(kPickLists[Prov]); }
// The get_ methods query the database on each call and leave the boxes untouched; only the load_
// methods change a box, replacing its items and its selection.
std::optional<QString> Widget::get_last_province() { return readDefaultItem(kPickLists[Prov]); }
void Widget::load_provinces() { fillPickList(kPickLists[Prov]); }
QStringList Widget::get_ambientes() { return readAllItems(kPickLists[Amb]); }
std::optional<QString> Widget::get_last_ambiente() { return readDefaultItem(kPickLists[Amb]); }
void Widget::load_ambientes() { fillPickList(kPickLists[Amb]); }
QStringList Widget::get_impianti() { return readAllItems(kPickLists[Imp]); }
std::optional<QString> Widget::get_last_impianto() { return readDefaultItem(kPickLists[Imp]); }
void Widget::load_tipoimpianto() { fillPickList(kPickLists[Imp]); }
QStringList Widget::get_chiuIN() { return readAllItems(kPickLists[ChiuIN]); }
std::optional<QString> Widget::get_last_chiuIN() { return readDefaultItem(kPickLists[ChiuIN]); }
void Widget::load_tipochiuIN() { fillPickList(kPickLists[ChiuIN]); }
QStringList Widget::get_chiuFIN() { return readAllItems(kPickLists[ChiuFIN]); }
std::optional<QString> Widget::get_last_chiuFIN() { return readDefaultItem(kPickLists[ChiuFIN]); }
void Widget::load_tipochiuFIN() { fillPickList(kPickLists[ChiuFIN]); }
QStringList Widget::get_tipotelaio() { return readAllItems(kPickLists[Telaio]); }
std::optional<QString> Widget::get_last_tipotelaio() { return readDefaultItem(kPickLists[Telaio]); }
void Widget::load_tipotelaio() { fillPickList(kPickLists[Telaio]); }
QStringList Widget::get_tipovetro() { return readAllItems(kPickLists[Vetro]); }
std::optional<QString> Widget::get_last_tipovetro() { return readDefaultItem(kPickLists[Vetro]); }
void Widget::load_tipovetro() { fillPickList(kPickLists[Vetro]); }
// clang-format on
