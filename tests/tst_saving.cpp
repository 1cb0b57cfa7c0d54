// The net saving: the exact strings of known cases and a table computed independently.
#include "numbertext.h"
#include "saving.h"

#include <QFile>
#include <QtTest/QTest>

using namespace velbrina;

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
    // U, R_in, R_fin, S, GG, k, eta
    QTest::newRow("small") << SavingInputs{2.0, 0.1, 0.2, 1.0, 100, 1.0, 1.0} << "0.31";
    QTest::newRow("two decimals") << SavingInputs{2.8, 0.12, 0.25, 2.0, 500, 1.0, 0.9} << "5.23";
    QTest::newRow("no trailing zero") << SavingInputs{3.5, 0.08, 0.25, 1.5, 500, 0.5, 0.9} << "3.8";
    // Just below the midpoint of 2.83 and 2.84: multiplying by 100 and rounding gives 2.84.
    QTest::newRow("below midpoint") << SavingInputs{2.0, 0.1, 0.3, 1.0, 500, 1.0, 1.05} << "2.83";
    // Fused multiply-adds would give 1.22.
    QTest::newRow("no fused operations")
        << SavingInputs{2.0, 0.2, 0.3, 1.0, 500, 1.0, 1.05} << "1.21";

    QFile table(QStringLiteral(VELBRINA_SOURCE_DIR "/tests/data/saving-cases.csv"));
    QVERIFY(table.open(QIODevice::ReadOnly | QIODevice::Text));
    table.readLine();
    int row = 0;
    while (!table.atEnd()) {
        const QList<QByteArray> f = table.readLine().trimmed().split(',');
        QCOMPARE(f.size(), 8);
        QTest::addRow("table %d", ++row)
            << SavingInputs{number(f[0]), number(f[1]), number(f[2]), number(f[3]),
                            number(f[4]), number(f[5]), number(f[6])}
            << QString::fromLatin1(f[7]);
    }
    QVERIFY(row >= 30);
}

void TestSaving::netSaving()
{
    QFETCH(SavingInputs, inputs);
    QFETCH(QString, expected);
    const std::optional<double> saving = velbrina::netSaving(inputs);
    QVERIFY(saving);
    QCOMPARE(QString::fromStdString(velbrina::numberText(*saving)), expected);
}

void TestSaving::zeroTransmittanceGivesNothing()
{
    QVERIFY(!velbrina::netSaving({0.0, 0.1, 0.2, 1.0, 100, 1.0, 1.0}));
    QVERIFY(!velbrina::netSaving({-0.0, 0.1, 0.2, 1.0, 100, 1.0, 1.0}));
}

QTEST_APPLESS_MAIN(TestSaving)
#include "tst_saving.moc"
