// The reference database: connections and the seven picklists with their default items.
#include "widget.h"

#include <QComboBox>
#include <QFileInfo>
#include <QMessageBox>

namespace {

enum PickListId { Prov, Amb, Imp, ChiuIN, ChiuFIN, Telaio, Vetro };

// Column and table of each picklist are fixed here; no statement is ever built from other text.
const Widget::PickList kPickLists[] = {
    {&Ui_Widget::comboBox_Prov, "Provincia", "Provincie",
     "Errore durante la lettura delle province:",
     "Errore durante la lettura dell\u2019ultima provincia:", &Widget::get_provinces,
     &Widget::get_last_province},
    {&Ui_Widget::comboBox_Amb, "Confine", "Ambiente", "Errore durante la lettura degli ambienti:",
     "Errore durante la lettura dell\u2019ultimo ambiente:", &Widget::get_ambientes,
     &Widget::get_last_ambiente},
    {&Ui_Widget::comboBox_impterm, "[Impianto termico]", "TabellaRend",
     "Errore durante la lettura degli impianti:",
     "Errore durante la lettura dell\u2019ultimo tipo impianto:", &Widget::get_impianti,
     &Widget::get_last_impianto},
    {&Ui_Widget::comboBox_ChiuIN, "[Tipo di chiusura]", "Tabellatipochiusure",
     "Errore durante la lettura del tipo di chiusura iniziale:",
     "Errore durante la lettura dell\u2019ultima chiusure IN:", &Widget::get_chiuIN,
     &Widget::get_last_chiuIN},
    {&Ui_Widget::comboBox_ChiuFin, "[Tipo di chiusura]", "Tabellatipochiusurefinali",
     "Errore durante la lettura del tipo di chiusura finale:",
     "Errore durante la lettura dell\u2019ultima chiusure FIN:", &Widget::get_chiuFIN,
     &Widget::get_last_chiuFIN},
    {&Ui_Widget::comboBox_tipotelaio, "[Tipo di telaio]", "[Tipo di telaio]",
     "Errore durante la lettura del tipo di telaio:",
     "Errore durante la lettura dell\u2019ultimo tipo di telaio:", &Widget::get_tipotelaio,
     &Widget::get_last_tipotelaio},
    {&Ui_Widget::comboBox_tipovetro, "[Tipo di vetro]", "[Tipo di vetro]",
     "Errore durante la lettura del tipo di vetro:",
     "Errore durante la lettura dell\u2019ultimo tipo di vetro:", &Widget::get_tipovetro,
     &Widget::get_last_tipovetro},
};

QString allItemsStatement(const Widget::PickList& list)
{
    return QStringLiteral("SELECT %1 FROM %2")
        .arg(QLatin1String(list.column), QLatin1String(list.table));
}

QString defaultStatement(const Widget::PickList& list)
{
    return allItemsStatement(list) + QStringLiteral(" ORDER BY rowid DESC LIMIT 1");
}

}  // namespace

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

bool Widget::readFirstColumn(const QString& statement, const char* failureLine,
                             const std::function<void(const QVariant&)>& row)
{
    const std::optional<DbConnection> connection = get_db_connection();
    if (!connection)
        return false;
    const std::optional<QString> error =
        connection->forEachRow(statement.toUtf8().constData(), nullptr, [&row](const QVariant& v) {
            row(v);
            return true;
        });
    if (!error)
        return true;
    QMessageBox::warning(this, QStringLiteral("Errore Query"),
                         QString::fromUtf8(failureLine) + QLatin1Char('\n') + *error);
    return false;
}

QStringList Widget::readAllItems(const PickList& list)
{
    QStringList items;
    if (!readFirstColumn(allItemsStatement(list), list.allItemsError,
                         [&items](const QVariant& value) { items << value.toString(); }))
        return {};
    return items;
}

std::optional<QString> Widget::readDefaultItem(const PickList& list)
{
    std::optional<QString> item;
    const bool read =
        readFirstColumn(defaultStatement(list), list.defaultError, [&item](const QVariant& value) {
            if (!item && !value.isNull())
                item = value.toString();
        });
    return read ? item : std::nullopt;
}

void Widget::fillPickList(const PickList& list)
{
    QComboBox* box = this->*list.box;
    const QStringList items = (this->*list.allItems)();
    box->clear();
    box->addItems(items);
    // The box holds exactly these items in this order, so the first match in the list is the
    // first item of the box with that text.
    const std::optional<QString> item = (this->*list.defaultItem)();
    const qsizetype index = item ? items.indexOf(*item) : -1;
    if (index >= 0)
        box->setCurrentIndex(int(index));
}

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
