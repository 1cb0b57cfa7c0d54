// The declaration text, byte for byte.
#include "fixture.h"
#include "report.h"

#include <QDate>

#include <QtTest/QTest>

// Checks the declaration as a whole and the date form on its own. wholeText compares reportText
// with the fixture's expected declaration, and date runs reportDate over a table. Both are given a
// fixed day, so the results do not depend on the clock.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void wholeText();
    void date_data();
    void date();
};

// The fields of the shipped example, as the window hands them over, give its declaration.
void TestReport::wholeText()
{
    // The values are matched by position, so swapping two strings would still compile and only
    // show in the text.
    const velbrina::ReportFields fields{"MI",
                                        "Caldaia tradizionale a metano",
                                        "2.80",
                                        "2.8",
                                        "Esterno",
                                        "Avv. alluminio, perm. media",
                                        "Avv. coibentato, perm. molto bassa",
                                        "0.12",
                                        "0.31",
                                        "64.57"};
    // Raw bytes are compared, so line ends and encoding count too.
    QCOMPARE(QByteArray::fromStdString(velbrina::reportText(fields, {2026, 3, 7})),
             expectedDeclaration(QDate(2026, 3, 7)));
}

void TestReport::date_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << 2026 << 1 << 5 << "05/01/2026";
    QTest::newRow("two digits") << 2026 << 12 << 31 << "31/12/2026";
    // The year is padded to four digits: 999 becomes 0999.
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
