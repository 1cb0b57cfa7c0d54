// The formula of the saving and its worked example as a signer reads them: at the head of
// FONTI.txt, in the README and in both manual pages, as committed (the build installs FONTI.txt
// and the pages as they are). Each place's example is recomputed with the core and every figure
// compared with the digits shown; each place gives the formula, the example and the misreadings
// that FONTI.txt gives, which scripts/make-reference-sql.py writes.
#include "numbertext.h"
#include "saving.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest/QTest>

#include <optional>

using namespace velbrina;

namespace {

// The symbols of the example in the order its lines give them: the inputs, then every value
// the program computes, the last one the saving before rounding.
const QStringList kInputs = {"U", "R_in", "R_fin", "S", "GG", "k", "rendim"};
const QStringList kSteps = {"U_in",         "U_fin",         "Ucorr_in", "Ucorr_fin",
                            "Risparmio_in", "Risparmio_fin", "Risparmio"};

struct Place {
    const char* path;  // in the source tree
    bool roff;         // a manual page
    bool english;      // Saving for Risparmio, rounded for arrotondato
};

// FONTI.txt first: the others are compared with it.
const Place kPlaces[] = {{"assets/FONTI.txt", false, false},
                         {"README.md", false, false},
                         {"packaging/linux/velbrina.it.1", true, false},
                         {"packaging/linux/velbrina.1", true, true}};

// What a place writes: its text with the roff escapes and markdown quotes read as a reader sees
// them, and the English names as the Italian ones.
struct Written {
    QStringList formula;            // from U_in = 1 / … to Risparmio = …, blanks folded
    QStringList example;            // the example's lines, blanks folded
    QMap<QString, QString> values;  // symbol -> the digits shown
    QString shown;                  // the saving as the window shows it
    QStringList ratio;              // fp_nren and eta_gen
    QStringList misreadings;        // the savings a misreading would give
};

QString readerText(const Place& place)
{
    QFile file(QStringLiteral(VELBRINA_SOURCE_DIR "/") + QString::fromLatin1(place.path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", place.path);
    QString text = QString::fromUtf8(file.readAll());
    if (place.roff) {
        text.replace(QStringLiteral("\\(mu"), QStringLiteral("×"))
            .replace(QStringLiteral("\\-"), QStringLiteral("−"))
            .replace(QStringLiteral("\\ "), QStringLiteral(" "))
            .replace(QStringLiteral("\\%"), QString());
    }
    text.remove(QLatin1Char('`'));
    return text;
}

QString italianNames(QString line)
{
    return line.replace(QStringLiteral("Saving"), QStringLiteral("Risparmio"))
        .replace(QStringLiteral(", rounded "), QStringLiteral(", arrotondato "))
        .replace(QStringLiteral("kWh/year"), QStringLiteral("kWh/anno"));
}

// `count` lines from the first that `first` matches, or none.
QStringList linesFrom(const QStringList& lines, const QRegularExpression& first, int count)
{
    for (int i = 0; i < lines.size(); ++i)
        if (first.match(lines[i]).hasMatch())
            return lines.mid(i, count);
    return {};
}

std::optional<Written> written(const Place& place, QString* fault)
{
    const QString text = readerText(place);
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines << (place.english ? italianNames(line.simplified()) : line.simplified());

    Written w;
    w.formula = linesFrom(lines, QRegularExpression(QStringLiteral("^U_in = 1 /")), 7);
    w.example = linesFrom(lines, QRegularExpression(QStringLiteral("^U = [0-9]")),
                          int(kInputs.size() + kSteps.size()));
    const QStringList symbols = kInputs + kSteps;
    if (w.example.size() != symbols.size()) {
        *fault = QStringLiteral("no example of %1 lines").arg(symbols.size());
        return std::nullopt;
    }
    for (int i = 0; i < symbols.size(); ++i) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^%1 = ([0-9.]+)(.*)$").arg(symbols[i]))
                .match(w.example[i]);
        if (!m.hasMatch()) {
            *fault = QStringLiteral("line %1 of the example is not %2: %3")
                         .arg(i + 1)
                         .arg(symbols[i], w.example[i]);
            return std::nullopt;
        }
        w.values[symbols[i]] = m.captured(1);
        if (symbols[i] == QLatin1String("Risparmio")) {
            const QRegularExpressionMatch r =
                QRegularExpression(QStringLiteral("^, arrotondato ([0-9.]+) kWh/anno$"))
                    .match(m.captured(2));
            if (!r.hasMatch()) {
                *fault = QStringLiteral("no rounded saving in: ") + w.example[i];
                return std::nullopt;
            }
            w.shown = r.captured(1);
        }
    }

    const QString prose = text.simplified();
    const QRegularExpressionMatch ratio =
        QRegularExpression(QStringLiteral("fp_nren / eta_gen = ([0-9.]+) / ([0-9.]+)"))
            .match(prose);
    if (!ratio.hasMatch()) {
        *fault = QStringLiteral("no fp_nren / eta_gen = … / …");
        return std::nullopt;
    }
    w.ratio = QStringList{ratio.captured(1), ratio.captured(2)};
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("(?:si otterrebbe|would give) ([0-9]+\\.[0-9]+)"))
            .globalMatch(prose);
    while (it.hasNext())
        w.misreadings << it.next().captured(1);
    return w;
}

double number(const QString& text)
{
    const std::optional<double> value = decimalInput(text.toStdString());
    if (!value)
        qFatal("not a number: %s", qPrintable(text));
    return *value;
}

QString shown(double value) { return QString::fromStdString(numberText(value)); }

SavingInputs inputs(const Written& w)
{
    const auto v = [&w](const char* symbol) { return number(w.values.value(symbol)); };
    return {v("U"), v("R_in"), v("R_fin"), v("S"), v("GG"), v("k"), v("rendim")};
}

// What a reader gets who follows the written formula rounding every line to four decimals
// before the next, and the saving to two.
QString roundedEveryLine(const SavingInputs& in)
{
    const auto round4 = [](double v) { return number(QString::number(v, 'f', 4)); };
    const double u = in.transmittance;
    const double uIn = round4(1.0 / (1.0 / u + in.resistanceInitial));
    const double uFin = round4(1.0 / (1.0 / u + in.resistanceFinal));
    const double uCorrIn = round4(0.6 * uIn + 0.4 * u);
    const double uCorrFin = round4(0.6 * uFin + 0.4 * u);
    const double savingIn =
        round4(in.surface * (u - uCorrIn) * 0.0216 * in.boundary * in.degreeDays * in.systemFactor);
    const double savingFin = round4(in.surface * (u - uCorrFin) * 0.0216 * in.boundary
                                    * in.degreeDays * in.systemFactor);
    return shown(roundToCents(savingFin - savingIn));
}

void addPlaceRows(bool withFonti)
{
    QTest::addColumn<int>("place");
    for (int i = 0; i < int(std::size(kPlaces)); ++i)
        if (withFonti || i > 0)
            QTest::newRow(kPlaces[i].path) << i;
}

}  // namespace

class TestWorkedExample : public QObject
{
    Q_OBJECT

private slots:
    void recomputedByTheCore_data() { addPlaceRows(true); }
    void recomputedByTheCore();
    void misreadings_data() { addPlaceRows(true); }
    void misreadings();
    void sameAsFonti_data() { addPlaceRows(false); }
    void sameAsFonti();
};

// Every value the program computes, from the inputs the place shows, has the digits it shows.
void TestWorkedExample::recomputedByTheCore()
{
    QFETCH(int, place);
    QString fault;
    const std::optional<Written> w = written(kPlaces[place], &fault);
    QVERIFY2(w, qPrintable(fault));

    const std::optional<SavingSteps> s = savingSteps(inputs(*w));
    QVERIFY(s);
    const QList<double> computed = {s->uIn,      s->uFin,      s->uCorrIn, s->uCorrFin,
                                    s->savingIn, s->savingFin, s->net};
    QStringList inText, byCore;
    for (int i = 0; i < kSteps.size(); ++i) {
        inText << kSteps[i] + QStringLiteral(" = ") + w->values[kSteps[i]];
        byCore << kSteps[i] + QStringLiteral(" = ") + shown(computed[i]);
    }
    QCOMPARE(inText, byCore);
    QCOMPARE(w->shown, shown(s->rounded));
    // The window shows what netSaving gives.
    QCOMPARE(w->shown, shown(netSaving(inputs(*w)).value()));
}

// The place says what rounding every line, the unrounded ratio fp_nren / eta_gen and eta_gen in
// place of rendim give, and the first is another cent than the program's.
void TestWorkedExample::misreadings()
{
    QFETCH(int, place);
    QString fault;
    const std::optional<Written> w = written(kPlaces[place], &fault);
    QVERIFY2(w, qPrintable(fault));

    SavingInputs ratio = inputs(*w);
    ratio.systemFactor = number(w->ratio[0]) / number(w->ratio[1]);
    SavingInputs etaGen = inputs(*w);
    etaGen.systemFactor = number(w->ratio[1]);
    const QStringList expected = {roundedEveryLine(inputs(*w)), shown(netSaving(ratio).value()),
                                  shown(netSaving(etaGen).value())};
    QCOMPARE(w->misreadings, expected);
    QVERIFY2(expected[0] != w->shown, "rounding every line gives the program's own cent here");
}

// The README and the manual pages give FONTI.txt's formula, example, ratio and misreadings.
void TestWorkedExample::sameAsFonti()
{
    QFETCH(int, place);
    QString fault;
    const std::optional<Written> fonti = written(kPlaces[0], &fault);
    QVERIFY2(fonti, qPrintable(fault));
    const std::optional<Written> w = written(kPlaces[place], &fault);
    QVERIFY2(w, qPrintable(fault));

    QCOMPARE(w->formula, fonti->formula);
    QCOMPARE(fonti->formula.size(), 7);
    QCOMPARE(w->example, fonti->example);
    QCOMPARE(w->ratio, fonti->ratio);
    QCOMPARE(w->misreadings, fonti->misreadings);
}

QTEST_APPLESS_MAIN(TestWorkedExample)
#include "tst_workedexample.moc"
