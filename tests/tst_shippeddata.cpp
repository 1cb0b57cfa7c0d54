// The contract between the shipped reference database and the program: the lists, their
// defaults and the kinds and ranges of the values the window reads. That every value is the one
// of its CSV file and source, in the same order, is the test reference_sources
// (tests/reference/sources.py).
#include "fixture.h"
#include "referenceranges.h"

#include <QtTest/QTest>

#include <memory>

// Checks the built database with plain SELECT statements, without opening the program's window.
// One read-only connection is opened before the first test and shared by them all through rows(),
// so no test can alter what a later one reads. The _data functions supply the table names, column
// names or whole statements, and the tests build and run the queries from them. Values are checked
// for their stored kind as well as their range, because SQLite can keep a different kind in each
// row of a column.
class TestShippedData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listTables_data();
    void listTables();
    void shutterResistances_data();
    void shutterResistances();
    void frameTables_data();
    void frameTables();
    void factors_data();
    void factors();

private:
    // Usable only between initTestCase() and cleanupTestCase(), since m_db is null outside them.
    QList<QVariantList> rows(const QString& statement) { return m_db->rows(statement); }
    std::unique_ptr<SqlFile> m_db;
};

void TestShippedData::initTestCase()
{
    // The macro must expand to a string literal, because QStringLiteral works on the literal
    // itself.
    m_db = std::make_unique<SqlFile>(QStringLiteral(VELBRINA_BUILT_DATABASE), SqlFile::ReadOnly);
}

void TestShippedData::cleanupTestCase() { m_db.reset(); }

void TestShippedData::listTables_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("hasTyped");
    QTest::newRow("provinces") << "Provincia"
                               << "Provincie" << false;
    QTest::newRow("boundaries") << "Confine"
                                << "Ambiente" << false;
    // The brackets are SQL quoting for names with spaces. They belong to the data because
    // listTables() pastes the names into its statements as they stand.
    QTest::newRow("heating") << "[Impianto termico]"
                             << "TabellaRend" << false;
    QTest::newRow("initial") << "[Tipo di chiusura]"
                             << "Tabellatipochiusure" << true;
    QTest::newRow("final") << "[Tipo di chiusura]"
                           << "Tabellatipochiusurefinali" << true;
    QTest::newRow("frames") << "[Tipo di telaio]"
                            << "[Tipo di telaio]" << false;
    QTest::newRow("glass") << "[Tipo di vetro]"
                           << "[Tipo di vetro]" << false;
}

// Every list holds "Seleziona" as its last row (the default, so nothing starts chosen), the
// shutter lists hold "Altra", and every name fits the window's width.
void TestShippedData::listTables()
{
    QFETCH(QString, column);
    QFETCH(QString, table);
    QFETCH(bool, hasTyped);
    const QList<QVariantList> all = rows(QStringLiteral("SELECT %1 FROM %2").arg(column, table));
    // With "Seleziona" and, in the shutter lists, "Altra" taken away, at least one real entry must
    // remain.
    QVERIFY(all.size() > 2);
    // The highest rowid marks the last row. It is asked for separately because a SELECT without
    // ORDER BY promises no order.
    const QList<QVariantList> last =
        rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid DESC LIMIT 1").arg(column, table));
    QCOMPARE(last.size(), 1);
    QCOMPARE(last[0][0].toString(), QStringLiteral("Seleziona"));
    QStringList names;
    for (const QVariantList& row : all) {
        // The kind is checked before the text is used, as toString() would also turn a number into
        // an acceptable name.
        QCOMPARE(row[0].typeId(), int(QMetaType::QString));
        names << row[0].toString();
        QVERIFY2(row[0].toString().size() <= 36, qPrintable(row[0].toString()));
    }
    QCOMPARE(names.count(QStringLiteral("Seleziona")), 1);
    QCOMPARE(names.count(QStringLiteral("Altra")), hasTyped ? 1 : 0);
    // The set drops repeats, so eight names with one repeated would give 7 against 8 and fail.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
}

void TestShippedData::shutterResistances_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("initial") << "Tabellatipochiusure";
    QTest::newRow("final") << "Tabellatipochiusurefinali";
}

void TestShippedData::shutterResistances()
{
    QFETCH(QString, table);
    const QList<QVariantList> all =
        rows(QStringLiteral("SELECT [Tipo di chiusura], [Resistenza supp] FROM %1").arg(table));
    for (const QVariantList& row : all) {
        const QString name = row[0].toString();
        if (name == QLatin1String("Seleziona") || name == QLatin1String("Altra"))
            continue;
        QCOMPARE(row[1].typeId(), int(QMetaType::Double));
        QVERIFY2(velbrina::kResistanceRange.holds(row[1].toDouble()), qPrintable(name));
    }
}

void TestShippedData::frameTables_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("table");
    for (const FrameTable& frame : kFrameTables)
        QTest::newRow(frame.frame) << frame.frame << frame.table;
}

// The frame list names exactly the five tables, and each has one transmittance per glass type.
void TestShippedData::frameTables()
{
    QFETCH(QString, frame);
    QFETCH(QString, table);
    QStringList frames;
    for (const QVariantList& row :
         rows(QStringLiteral("SELECT [Tipo di telaio] FROM [Tipo di telaio]")))
        frames << row[0].toString();
    // The comparison covers order too, so a moved name fails just like a missing or an added one.
    QCOMPARE(frames, (QStringList{"Legno", "PVC", "Metallo taglio termico",
                                  "Metallo no taglio termico", "Misto", "Seleziona"}));
    QVERIFY(frames.contains(frame));

    QStringList glasses;
    for (const QVariantList& row :
         rows(QStringLiteral("SELECT [Tipo di vetro] FROM [Tipo di vetro]")))
        if (row[0].toString() != QLatin1String("Seleziona"))
            glasses << row[0].toString();
    QStringList covered;
    for (const QVariantList& row : rows(
             QStringLiteral("SELECT [Tipo di vetro], [Trasmittanza Infisso] FROM %1").arg(table))) {
        covered << row[0].toString();
        QCOMPARE(row[1].typeId(), int(QMetaType::Double));
        QVERIFY(row[1].toDouble() > 0.0 && velbrina::kTransmittanceRange.holds(row[1].toDouble()));
    }
    // Equal lists mean that no glass is missing, extra, repeated or out of order in the frame's
    // table.
    QCOMPARE(covered, glasses);
}

void TestShippedData::factors_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("range");
    QTest::newRow("degree days") << "SELECT Provincia, GradiGiorno FROM Provincie"
                                 << "gradi_giorno";
    QTest::newRow("coefficients") << "SELECT Confine, Coeff FROM Ambiente"
                                  << "coeff_confine";
    QTest::newRow("heating factors") << "SELECT [Impianto termico], Rendim FROM TabellaRend"
                                     << "rendim";
}

// Every factor the calculation reads is a number inside the range the program holds it to
// (degree days stored as integers).
void TestShippedData::factors()
{
    QFETCH(QString, statement);
    QFETCH(QString, range);
    const velbrina::ReferenceRange& bounds = velbrina::referenceRange(range.toStdString());
    // Only the "degree days" statement contains this column name, so the other two rows expect
    // reals.
    const bool degreeDays = statement.contains(QLatin1String("GradiGiorno"));
    for (const QVariantList& row : rows(statement)) {
        if (row[0].toString() == QLatin1String("Seleziona"))
            continue;
        // Degree days stored as 2400 pass and as 2400.0 fail; a coefficient stored as the integer
        // 1 fails where 1.0 has the right kind.
        QCOMPARE(row[1].typeId(), int(degreeDays ? QMetaType::LongLong : QMetaType::Double));
        QVERIFY2(bounds.holds(row[1].toDouble()), qPrintable(row[0].toString()));
    }
}

// Nothing here needs widgets, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestShippedData)
#include "tst_shippeddata.moc"
