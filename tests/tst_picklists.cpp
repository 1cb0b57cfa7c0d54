// Filling the seven picklists from the reference database, and a missing one (a damaged one is
// in tst_databasereader).
#include "boxes.h"
#include "fixture.h"
#include "readerrors.h"
#include "widget.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QtTest/QTest>

class TestPickLists : public QObject
{
    Q_OBJECT

private slots:
    void shippedDatabase();
    void missingDatabase();
    void defaultItem_data();
    void defaultItem();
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
        QCOMPARE(listsShown(*window), shippedLists());
        for (QComboBox* box : lists(*window))
            QCOMPARE(box->currentIndex(), box->count() - 1);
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

void TestPickLists::defaultItem_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("current");
    // The default is the row with the highest rowid; the first item with its text is chosen.
    QTest::newRow("last row") << QStringList{"Legno", "PVC", "Seleziona"} << 2;
    QTest::newRow("single row") << QStringList{"Seleziona"} << 0;
    // A last row other than "Seleziona" is the default all the same.
    QTest::newRow("last row not Seleziona") << QStringList{"Seleziona", "Legno", "PVC"} << 2;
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

QTEST_MAIN(TestPickLists)
#include "tst_picklists.moc"
