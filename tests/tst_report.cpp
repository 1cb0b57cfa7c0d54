// The declaration text, byte for byte.
#include "report.h"

#include <QtTest/QTest>

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void wholeText();
    void date_data();
    void date();
};

void TestReport::wholeText()
{
    const velbrina::ReportFields fields{"MI",
                                        "Caldaia a condensazione a metano",
                                        "2.00",
                                        "2.8",
                                        "Esterno",
                                        "Avv. alluminio, perm. media",
                                        "Avv. coibentato, perm. bassa",
                                        "0.12",
                                        "0.26",
                                        "5.0"};
    const std::string expected =
        "CHIUSURA OSCURANTE N:\n"
        "**************************************************************************\n"
        "DATI INSERITI:\n"
        "**************************************************************************\n"
        "\n"
        "Provincia: MI\n"
        "Tipo di generatore: Caldaia a condensazione a metano\n"
        "Superficie [m\xc2\xb2]: 2.00\n"
        "Trasmittanza Infisso [W/m\xc2\xb2K]: 2.8\n"
        "Confine: Esterno\n"
        "Tipo di chiusura oscurante iniziale: Avv. alluminio, perm. media\n"
        "Tipo di chiusura oscurante finale: Avv. coibentato, perm. bassa\n"
        "Resistenza termica supplementare iniziale [m\xc2\xb2K/W]: 0.12\n"
        "Resistenza termica supplementare finale [m\xc2\xb2K/W]: 0.26\n"
        "____________________________________________________________________________\n"
        "Risparmio di energia primaria non rinnovabile [kWh/anno]: 5.0\n"
        "____________________________________________________________________________\n"
        "Data: 07/03/2026\n"
        "\n"
        "Il dichiarante (timbro e firma)\n";
    QCOMPARE(velbrina::reportText(fields, {2026, 3, 7}), expected);
}

void TestReport::date_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << 2026 << 1 << 5 << "05/01/2026";
    QTest::newRow("two digits") << 2026 << 12 << 31 << "31/12/2026";
    QTest::newRow("early year") << 999 << 10 << 10 << "10/10/0999";
}

void TestReport::date()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(velbrina::reportDate({year, month, day})), text);
}

QTEST_APPLESS_MAIN(TestReport)
#include "tst_report.moc"
