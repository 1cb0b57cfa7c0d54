#include "readerrors.h"

#include "widget.h"

#include <QDir>
#include <QFileInfo>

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

ShownBox allItemsError(int list, const QString& reason)
{
    return warning("Errore Query", QString::fromUtf8(kListReads[list].allItems) + '\n' + reason);
}

ShownBox defaultError(int list, const QString& reason)
{
    return warning("Errore Query", QString::fromUtf8(kListReads[list].defaultItem) + '\n' + reason);
}

QList<ShownBox> listReadErrors(int list, const QString& engine)
{
    return {allItemsError(list, engine), defaultError(list, engine)};
}

QList<ShownBox> allListReadErrors(const QString& engine)
{
    QList<ShownBox> boxes;
    for (int list = 0; list < 7; ++list)
        boxes << listReadErrors(list, engine);
    return boxes;
}

const QString kRepairOrRestore = QStringLiteral(
    "Il file va corretto, oppure va rimesso quello fornito con Velbrina (reinstallando il "
    "programma o estraendo di nuovo il file dallo ZIP).");

QString itemTwice(const QString& item, const QString& among, const QString& table,
                  const QString& column, const QStringList& spellings)
{
    QString text = "nel database la voce '" + item + "' compare più di una volta " + among
                   + " (nel file: tabella " + table + ", colonna " + column + ")";
    if (!spellings.isEmpty())
        text += ", scritta '" + spellings.join("' e '")
                + "': il database non distingue queste scritture";
    return text + ". " + kRepairOrRestore;
}

QString outOfRange(const QString& table, const QString& column, const QString& item,
                   const QString& value, const QString& range)
{
    return "nella tabella " + table + " il valore di " + column + " per '" + item + "' è " + value
           + ", fuori dall’intervallo ammesso (" + range + ").";
}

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

QStringList listsShown(const Widget& w)
{
    QStringList shown;
    for (const QComboBox* box :
         {w.comboBox_Prov, w.comboBox_Amb, w.comboBox_impterm, w.comboBox_ChiuIN,
          w.comboBox_ChiuFin, w.comboBox_tipotelaio, w.comboBox_tipovetro})
        shown << QString::number(box->count()) + ':' + box->currentText();
    return shown;
}

QStringList shippedLists()
{
    return {"108:Seleziona", "7:Seleziona", "13:Seleziona", "16:Seleziona",
            "14:Seleziona",  "6:Seleziona", "7:Seleziona"};
}

QStringList shippedListsBut(int list, const QString& state)
{
    QStringList lists = shippedLists();
    lists[list] = state;
    return lists;
}

QStringList emptyLists() { return QStringList(7, QStringLiteral("0:")); }
