// The net saving: the exact strings of known cases and a table computed independently.
#include "numbertext.h"
#include "saving.h"
#include "savingcases.h"

#include <QFile>
#include <QtTest/QTest>

using namespace velbrina;

// Lets QTest::addColumn store SavingInputs and QFETCH read it back. The macro must stand outside
// any namespace and before both uses.
Q_DECLARE_METATYPE(velbrina::SavingInputs)

class TestSaving : public QObject
{
    Q_OBJECT

private slots:
    void netSaving_data();
    void netSaving();
    void zeroTransmittanceGivesNothing();
};

namespace {
// Text that decimalInput rejects ends the whole test program through qFatal, so a damaged table
// entry cannot pass as a zero or a skipped row.
double number(const QByteArray& text)
{
    const std::optional<double> value = velbrina::decimalInput(text.toStdString());
    if (!value)
        qFatal("not a number in the case table: %s", text.constData());
    return *value;
}
}  // namespace

void TestSaving::netSaving_data()
{
    QTest::addColumn<SavingInputs>("inputs");
    QTest::addColumn<QString>("expected");
    // Each hand case gives two rows with one expected string: changing degree days and factor
    // together must leave the shown digits the same.
    for (const HandSaving& c : kHandSavings) {
        QTest::newRow(c.name) << SavingInputs{number(c.u),          number(c.rIn),
                                              number(c.rFin),       number(c.s),
                                              number(c.degreeDays), number(c.coefficient),
                                              number(c.factor)}
                              << QString::fromLatin1(c.shown);
        // The same with the factors of the window's rows (savingcases.h).
        QTest::addRow("%s, with the window's factors", c.name)
            << SavingInputs{number(c.u),
                            number(c.rIn),
                            number(c.rFin),
                            number(c.s),
                            number(c.windowDegreeDays),
                            number(c.coefficient),
                            number(c.windowFactor)}
            << QString::fromLatin1(c.shown);
    }

    QFile table(QStringLiteral(VELBRINA_SOURCE_DIR "/tests/data/saving-cases.csv"));
    QVERIFY(table.open(QIODevice::ReadOnly | QIODevice::Text));
    // The first line is dropped unparsed, so it must not hold a case.
    table.readLine();
    int row = 0;
    while (!table.atEnd()) {
        // trimmed() removes the line end, which would otherwise stay on f[7] and spoil the
        // comparison. A blank line splits into one field and fails the size check.
        const QList<QByteArray> f = table.readLine().trimmed().split(',');
        QCOMPARE(f.size(), 8);
        QTest::addRow("table %d", ++row)
            << SavingInputs{number(f[0]), number(f[1]), number(f[2]), number(f[3]),
                            number(f[4]), number(f[5]), number(f[6])}
            << QString::fromLatin1(f[7]);
    }
    // A table cut short, say to 29 rows, fails here instead of passing with fewer cases.
    QVERIFY(row >= 30);
}

void TestSaving::netSaving()
{
    QFETCH(SavingInputs, inputs);
    QFETCH(QString, expected);
    const std::optional<double> saving = velbrina::netSaving(inputs);
    // QVERIFY returns on an empty result, before the dereference below.
    QVERIFY(saving);
    // Comparing text, not doubles, checks rounding and formatting too, with no tolerance.
    QCOMPARE(QString::fromStdString(velbrina::numberText(*saving)), expected);
}

void TestSaving::zeroTransmittanceGivesNothing()
{
    QVERIFY(!velbrina::netSaving({0.0, 0.1, 0.2, 1.0, 100, 1.0, 1.0}));
    // Negative zero equals 0.0 but flips the sign of a division's infinity, so both zeros are
    // tried.
    QVERIFY(!velbrina::netSaving({-0.0, 0.1, 0.2, 1.0, 100, 1.0, 1.0}));
}

QTEST_APPLESS_MAIN(TestSaving)
#include "tst_saving.moc"
