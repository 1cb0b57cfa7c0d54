// Filling the seven picklists from the reference database, and every way the reads can fail.
#include "boxes.h"
#include "fixture.h"
#include "readerrors.h"
#include "widget.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest/QTest>

class TestPickLists : public QObject
{
    Q_OBJECT

private slots:
    void shippedDatabase();
    void missingDatabase();
    void notADatabase();
    void folderInPlaceOfDatabase();
    void missingTable_data();
    void missingTable();
    void defaultReadFailsAlone();
    void emptyTable();
    void defaultItem_data();
    void defaultItem();
    void nullDefault();
};

namespace {

QList<QComboBox*> lists(const Widget& w)
{
    return {w.comboBox_Prov,    w.comboBox_Amb,        w.comboBox_impterm,  w.comboBox_ChiuIN,
            w.comboBox_ChiuFin, w.comboBox_tipotelaio, w.comboBox_tipovetro};
}

}  // namespace

// The shipped database fills every list and leaves its file exactly as it was.
void TestPickLists::shippedDatabase()
{
    WorkDir dir;
    const QByteArray before = fileBytes(dir.file("velbrina.sqlite"));
    BoxRecorder boxes;
    {
        const auto window = openWindow();
        const QList<int> counts{108, 7, 13, 16, 14, 6, 7};
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(lists(*window)[i]->count(), counts[i]);
            QCOMPARE(lists(*window)[i]->currentText(), QStringLiteral("Seleziona"));
            QCOMPARE(lists(*window)[i]->currentIndex(), counts[i] - 1);
        }
        QCOMPARE(window->comboBox_Prov->itemText(0), QStringLiteral("AG"));
        QCOMPARE(window->comboBox_ChiuIN->itemText(14), QStringLiteral("Altra"));
    }
    QCOMPARE(boxes.boxes, QList<ShownBox>());
    QCOMPARE(fileBytes(dir.file("velbrina.sqlite")), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"velbrina.sqlite"});
}

// Fourteen warnings, one per read, before the window shows; it still opens, with empty lists,
// and no database file is created.
void TestPickLists::missingDatabase()
{
    WorkDir dir(WorkDir::Empty);
    BoxRecorder boxes;
    bool shownBeforeWindow = true;
    boxes.whileOpen = [&](QMessageBox* box) {
        if (box->parentWidget() && box->parentWidget()->isVisible())
            shownBeforeWindow = false;
    };
    const auto window = openWindow();
    QVERIFY(window->isVisible());
    QCOMPARE(
        boxes.boxes,
        QList<ShownBox>(14, warning("Attenzione", "Il database 'velbrina.sqlite' non esiste.")));
    QVERIFY(shownBeforeWindow);
    for (QComboBox* box : lists(*window))
        QCOMPARE(box->count(), 0);
    QVERIFY(!QFileInfo::exists(dir.file("velbrina.sqlite")));
}

// A file that is no database: each read reports the engine's message with its own first line.
void TestPickLists::notADatabase()
{
    WorkDir dir(WorkDir::Empty);
    QFile file(dir.file("velbrina.sqlite"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919 + 13) % 251));
    file.write(junk);
    file.close();

    BoxRecorder boxes;
    const auto window = openWindow();
    QCOMPARE(boxes.boxes, allListReadErrors("file is not a database"));
    for (QComboBox* box : lists(*window))
        QCOMPARE(box->count(), 0);
    QCOMPARE(fileBytes(dir.file("velbrina.sqlite")), junk);
}

void TestPickLists::folderInPlaceOfDatabase()
{
    WorkDir dir(WorkDir::Empty);
    QVERIFY(QDir(dir.path()).mkdir("velbrina.sqlite"));
    BoxRecorder boxes;
    const auto window = openWindow();
    QCOMPARE(boxes.boxes.size(), 14);
    for (const ShownBox& box : boxes.boxes) {
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Errore Database"));
        QVERIFY2(box.text.startsWith("Errore di connessione al database:\n"), qPrintable(box.text));
        QVERIFY(box.text.size() > 36);
    }
    QVERIFY(QFileInfo(dir.file("velbrina.sqlite")).isDir());
}

void TestPickLists::missingTable_data()
{
    QTest::addColumn<int>("list");
    for (int i = 0; i < 7; ++i)
        QTest::newRow(kListReads[i].table) << i;
}

// A missing table gives its two boxes in a row and leaves only its own list empty.
void TestPickLists::missingTable()
{
    QFETCH(int, list);
    WorkDir dir;
    const QString table = QString::fromUtf8(kListReads[list].table);
    changeDatabase(dir.file("velbrina.sqlite"), {QStringLiteral("DROP TABLE [%1]").arg(table)});
    BoxRecorder boxes;
    const auto window = openWindow();
    QCOMPARE(boxes.boxes, listReadErrors(list, QStringLiteral("no such table: ") + table));
    for (int i = 0; i < 7; ++i)
        QCOMPARE(lists(*window)[i]->count() == 0, i == list);
}

// A table without rowid reads like the shipped one, but only the default read fails, with its
// own box, and the list shows its first item.
void TestPickLists::defaultReadFailsAlone()
{
    WorkDir dir;
    changeDatabase(dir.file("velbrina.sqlite"),
                   {"ALTER TABLE [Tipo di vetro] RENAME TO Vetri",
                    "CREATE TABLE [Tipo di vetro] ([Tipo di vetro] TEXT PRIMARY KEY) WITHOUT ROWID",
                    "INSERT INTO [Tipo di vetro] SELECT [Tipo di vetro] FROM Vetri"});
    BoxRecorder boxes;
    const auto window = openWindow();
    QCOMPARE(boxes.boxes, QList<ShownBox>{listReadErrors(6, "no such column: rowid").last()});
    QCOMPARE(window->comboBox_tipovetro->count(), 7);
    QCOMPARE(window->comboBox_tipovetro->currentIndex(), 0);
    // Such a table returns its rows in the order of its key.
    QCOMPARE(window->comboBox_tipovetro->currentText(), QStringLiteral("Doppio vetro 4-12-4"));
}

void TestPickLists::emptyTable()
{
    WorkDir dir;
    changeDatabase(dir.file("velbrina.sqlite"), {"DELETE FROM TabellaRend"});
    BoxRecorder boxes;
    const auto window = openWindow();
    QCOMPARE(window->comboBox_impterm->count(), 0);
    QCOMPARE(window->comboBox_impterm->currentIndex(), -1);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestPickLists::defaultItem_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("current");
    // The default is the row with the highest rowid; the first item with its text is chosen.
    QTest::newRow("last row") << QStringList{"Legno", "PVC", "Seleziona"} << 2;
    QTest::newRow("default occurs twice") << QStringList{"Legno", "PVC", "Misto", "PVC"} << 1;
    QTest::newRow("single row") << QStringList{"Seleziona"} << 0;
}

void TestPickLists::defaultItem()
{
    QFETCH(QStringList, rows);
    QFETCH(int, current);
    WorkDir dir;
    QStringList statements{"DELETE FROM [Tipo di telaio]"};
    for (const QString& row : rows)
        statements << QStringLiteral("INSERT INTO [Tipo di telaio] VALUES ('%1')").arg(row);
    changeDatabase(dir.file("velbrina.sqlite"), statements);
    BoxRecorder boxes;
    const auto window = openWindow();
    QStringList shown;
    for (int i = 0; i < window->comboBox_tipotelaio->count(); ++i)
        shown << window->comboBox_tipotelaio->itemText(i);
    QCOMPARE(shown, rows);
    QCOMPARE(window->comboBox_tipotelaio->currentIndex(), current);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

// A default row whose value is NULL leaves the first item current, without a message.
void TestPickLists::nullDefault()
{
    WorkDir dir;
    changeDatabase(dir.file("velbrina.sqlite"),
                   {"DROP TABLE Ambiente", "CREATE TABLE Ambiente (Confine TEXT, Coeff REAL)",
                    "INSERT INTO Ambiente VALUES ('Esterno', 1.0)",
                    "INSERT INTO Ambiente VALUES ('Seleziona', NULL)",
                    "INSERT INTO Ambiente VALUES (NULL, NULL)"});
    BoxRecorder boxes;
    const auto window = openWindow();
    QCOMPARE(window->comboBox_Amb->currentIndex(), 0);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

QTEST_MAIN(TestPickLists)
#include "tst_picklists.moc"
