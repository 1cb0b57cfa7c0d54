// Number text, decimal input and the two-decimal form of typed values.
#include "fieldcheck.h"
#include "numbertext.h"

#include <QtTest/QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace velbrina;

// Runs the number functions over tables of text and value pairs. For each row that a slot ending
// in _data adds, Qt Test calls the slot of the same name without the ending, which fetches the
// row's cells by column name. Column names and types must therefore agree with the QFETCH lines,
// and each row must fill the columns in the order they were added. The round trip has no table: it
// feeds the output of numberText into decimalInput over generated doubles. The slots share no
// state, so a row can be added or removed without touching the others.
class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void numberText_data();
    void numberText();
    void decimalInput_data();
    void decimalInput();
    void twoDecimals_data();
    void twoDecimals();
    void roundTrip();
    void checkFieldText_data();
    void checkFieldText();
};

void TestNumberText::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("resistance") << 0.19 << "0.19";
    QTest::newRow("whole real") << 2.0 << "2.0";
    QTest::newRow("two decimals") << 5.23 << "5.23";
    QTest::newRow("one decimal") << 3.8 << "3.8";
    QTest::newRow("zero") << 0.0 << "0.0";
    // Text is compared here, so the sign of zero counts, which a comparison of the doubles would
    // miss.
    QTest::newRow("negative zero") << -0.0 << "-0.0";
    QTest::newRow("negative") << -1.5 << "-1.5";
    // Positional form runs from 0.0001 up to just below 1e16. Outside that the text has an
    // exponent with a sign and at least two digits, so 0.00001 gives 1e-05.
    QTest::newRow("lowest positional") << 0.0001 << "0.0001";
    QTest::newRow("below positional") << 0.00001 << "1e-05";
    QTest::newRow("small with digits") << 1.25e-7 << "1.25e-07";
    QTest::newRow("highest positional") << 1e15 << "1000000000000000.0";
    // Doubles of this size are 2 apart, so this is the last one before 1e16, where the form
    // changes.
    QTest::newRow("just below 1e16") << 9999999999999998.0 << "9999999999999998.0";
    QTest::newRow("1e16") << 1e16 << "1e+16";
    QTest::newRow("large") << 1.2345678901234568e+17 << "1.2345678901234568e+17";
    QTest::newRow("huge") << 1e300 << "1e+300";
    // The sum is not the double nearest to 0.3, so all seventeen digits are needed to tell the two
    // apart.
    QTest::newRow("tenth sum") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("largest double")
        << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    // The value is about 4.94e-324, but the single digit 5 is enough to identify it.
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << "5e-324";
    QTest::newRow("inf") << inf << "inf";
    QTest::newRow("-inf") << -inf << "-inf";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan";
}

void TestNumberText::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(velbrina::numberText(value)), text);
}

void TestNumberText::decimalInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("integer") << "5" << true << 5.0;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("decimal") << "2.8" << true << 2.8;
    QTest::newRow("plus sign") << "+0.25" << true << 0.25;
    QTest::newRow("minus sign") << "-3" << true << -3.0;
    QTest::newRow("blanks around") << "  \t1.5 \n" << true << 1.5;
    QTest::newRow("vertical tab and carriage return") << "\v1.5\r" << true << 1.5;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("exponent upper signed") << "2.5E-2" << true << 0.025;
    // An underscore is accepted only between two digits, before or after the point or in the
    // exponent. The rows further down refuse it when doubled, leading, trailing or next to the
    // point.
    QTest::newRow("underscores") << "1_000.0_5" << true << 1000.05;
    QTest::newRow("underscore in exponent") << "1e1_0" << true << 1e10;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("nan") << "nan" << true << nan;
    QTest::newRow("NAN") << "NAN" << true << nan;
    QTest::newRow("nAN") << "nAN" << true << nan;
    QTest::newRow("inf") << "inf" << true << inf;
    QTest::newRow("Infinity") << "-Infinity" << true << -inf;
    // A value out of range is still a number: too large gives infinity, too small gives zero.
    QTest::newRow("overflow") << "1e400" << true << inf;
    QTest::newRow("underflow") << "1e-400" << true << 0.0;
    // Hundreds of leading zeros: the first significant digit says which way the value is out of
    // range, and a very long exponent stays a number.
    const QString zeros(400, QLatin1Char('0'));
    // The 1 stands 401 places after the point, so the value is 1e-401, below the smallest double.
    QTest::newRow("underflow after zeros") << "0." + zeros + "1" << true << 0.0;
    QTest::newRow("overflow after zeros") << zeros + "1e400" << true << inf;
    // Digits and exponent must be weighed together: 1e-401 times 1e402 is 10, though either part
    // alone is out of range.
    QTest::newRow("zeros then exponent in range") << "0." + zeros + "1e402" << true << 10.0;
    QTest::newRow("long exponent")
        << "0." + zeros + "1e" + QString(30, QLatin1Char('9')) << true << inf;
    QTest::newRow("long negative exponent") << "1e-" + QString(30, QLatin1Char('9')) << true << 0.0;
    // More leading zeros than a short cap on the exponent's digits would leave room for.
    QTest::newRow("long mantissa, long exponent")
        << "0." + QString(2000, QLatin1Char('0')) + "1e" + QString(20, QLatin1Char('1')) << true
        << inf;
    QTest::newRow("many digits") << "0.1000000000000000055511151231257827" << true << 0.1;
    // This is 2^53 + 1, halfway between two doubles, and the tie goes to the even one, 2^53.
    QTest::newRow("nearest of a tie-like") << "9007199254740993" << true << 9007199254740992.0;
    // From here on the text is refused, and the value column is only a filler that the test does
    // not compare.
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks") << "   " << false << 0.0;
    QTest::newRow("lone point") << "." << false << 0.0;
    QTest::newRow("lone plus") << "+" << false << 0.0;
    // The comma is refused at this level, while checkFieldText accepts it as a decimal mark.
    QTest::newRow("comma") << "2,8" << false << 0.0;
    QTest::newRow("double underscore") << "1__0" << false << 0.0;
    QTest::newRow("leading underscore") << "_1" << false << 0.0;
    // Long enough to lie outside the string object, where a read before its start is caught.
    QTest::newRow("leading underscore, long")
        << "_" + QString(100, QLatin1Char('1')) << false << 0.0;
    QTest::newRow("trailing underscore") << "1_" << false << 0.0;
    QTest::newRow("underscore at point") << "1_.5" << false << 0.0;
    QTest::newRow("nan with payload") << "nan(1)" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x1p3" << false << 0.0;
    QTest::newRow("bare exponent") << "1e" << false << 0.0;
    QTest::newRow("exponent alone") << "e5" << false << 0.0;
    QTest::newRow("two signs") << "+-1" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("inner blank") << "1 2" << false << 0.0;
}

void TestNumberText::decimalInput()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    const std::optional<double> parsed = velbrina::decimalInput(text.toStdString());
    // A mismatch ends the test function here, so the optional is dereferenced below only when it
    // holds a value.
    QCOMPARE(parsed.has_value(), isNumber);
    // QCOMPARE takes two NaNs as equal, which the nan rows rely on, and allows finite doubles a
    // small relative difference. Exact bits are compared in roundTrip.
    if (isNumber)
        QCOMPARE(*parsed, value);
}

void TestNumberText::twoDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 5.0 << "5.00";
    QTest::newRow("half") << 0.5 << "0.50";
    QTest::newRow("top of transmittance") << 7.0 << "7.00";
    // 0.125 and 0.375 are exact in binary, so they are true ties and go to the even last digit:
    // 0.12 and 0.38.
    QTest::newRow("exact tie to even down") << 0.125 << "0.12";
    QTest::newRow("exact tie to even up") << 0.375 << "0.38";
    // The nearest double to 2.675 is slightly smaller, so this is no tie and rounds down.
    QTest::newRow("double below midpoint") << 2.675 << "2.67";
    QTest::newRow("double above midpoint") << 1.005 << "1.00";
    // The double for 0.455 is slightly larger than the decimal, so it rounds up. The range rows of
    // checkFieldText depend on this.
    QTest::newRow("resistance maximum") << 0.455 << "0.46";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("hundred") << 100.0 << "100.00";
}

void TestNumberText::twoDecimals()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(velbrina::twoDecimals(value)), text);
}

// Reading number text back gives the same double, bit for bit, for every finite double.
void TestNumberText::roundTrip()
{
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937_64 random(20261220);
    for (int i = 0; i < 1'000'000; ++i) {
        const std::uint64_t bits = random();
        double value;
        // Using random bits as the double spreads the values over all exponents and both signs,
        // subnormals included. Infinities and NaNs also turn up and are skipped.
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        const std::string text = velbrina::numberText(value);
        const std::optional<double> back = velbrina::decimalInput(text);
        // The empty result is tested first, before the dereference. Comparing bytes also tells
        // -0.0 from 0.0, which == would not.
        if (!back || std::memcmp(&*back, &value, sizeof value) != 0)
            QFAIL(qPrintable(QStringLiteral("%1 did not read back").arg(text.c_str())));
    }
}

void TestNumberText::checkFieldText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("written");
    // The outcomes are held as int to fit the int column, and the test converts check.outcome the
    // same way.
    const int empty = FieldCheck::Empty, nan = FieldCheck::NotANumber;
    const int out = FieldCheck::OutOfRange, ok = FieldCheck::Accepted;
    QTest::newRow("comma") << "0,2" << 0.0 << 100.0 << ok << "0.20";
    QTest::newRow("blanks around") << " 5 " << 0.0 << 100.0 << ok << "5.00";
    QTest::newRow("upper bound") << "100" << 0.0 << 100.0 << ok << "100.00";
    // 99.999 is in range as typed and still in range as 100.00, because the bounds are inclusive.
    // Both the typed and the rounded value have to pass.
    QTest::newRow("rounds onto the bound") << "99.999" << 0.0 << 100.0 << ok << "100.00";
    QTest::newRow("resistance") << "0.45" << 0.08 << 0.455 << ok << "0.45";
    QTest::newRow("lower bound") << "0.08" << 0.08 << 0.455 << ok << "0.08";
    // 0.455 is within the range, but it would be kept as 0.46, which is not.
    QTest::newRow("rounds out of range") << "0.4550" << 0.08 << 0.455 << out << "";
    // 0.455 equals the top bound, but its kept form 0.46 exceeds it.
    QTest::newRow("rounds out, comma") << "0,455" << 0.08 << 0.455 << out << "";
    QTest::newRow("above") << "150" << 0.0 << 100.0 << out << "";
    QTest::newRow("below") << "0.07" << 0.08 << 0.455 << out << "";
    // Below the range, though it would be kept as 0.08, which is not.
    QTest::newRow("rounds onto the bottom") << "0.079" << 0.08 << 0.455 << out << "";
    // decimalInput reads nan as a number, so the outcome is OutOfRange and not NotANumber.
    QTest::newRow("nan") << "nan" << 0.0 << 100.0 << out << "";
    QTest::newRow("empty") << "" << 0.0 << 100.0 << empty << "";
    QTest::newRow("blanks") << "  " << 0.0 << 100.0 << empty << "";
    // Each kind of white space alone counts as Empty. The row name shows the character's code,
    // such as 0x9 for a tab, since the character itself would be unreadable.
    for (const char* space : {"\t", "\n", "\v", "\f", "\r"})
        QTest::addRow("white space %#x alone", unsigned(*space))
            << QString::fromLatin1(space) << 0.0 << 100.0 << empty << "";
    QTest::newRow("lone point") << "." << 0.0 << 100.0 << nan << "";
    QTest::newRow("lone comma") << "," << 0.0 << 100.0 << nan << "";
    // With the comma read as a point the text would have two points, so a grouping mark is not
    // accepted.
    QTest::newRow("grouped") << "1.234,5" << 0.0 << 10000.0 << nan << "";
}

void TestNumberText::checkFieldText()
{
    QFETCH(QString, text);
    QFETCH(double, bottom);
    QFETCH(double, top);
    QFETCH(int, outcome);
    QFETCH(QString, written);
    const FieldCheck check = velbrina::checkFieldText(text.toStdString(), bottom, top);
    QCOMPARE(int(check.outcome), outcome);
    // Rows that are not accepted expect an empty text, so a refused entry must not leave a rounded
    // value behind.
    QCOMPARE(QString::fromStdString(check.text), written);
}

// This main creates no application object, so the slots here must not need one, nor an event loop
// or widgets. The moc include below is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
