// "Calcola": the checks in their order, the result shown from the fields and the database, and
// every way the calculation stops without a result.
#include "boxes.h"
#include "fixture.h"
#include "readerrors.h"
#include "savingcases.h"
#include "widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

Q_DECLARE_METATYPE(Inputs)
Q_DECLARE_METATYPE(ShippedPicks)

class TestCalcola : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void result_data();
    void result();
    void shippedValues_data();
    void shippedValues();
    void incomplete_data();
    void incomplete();
    void notNumbers();
    void noSaving_data();
    void noSaving();
    void zeroTransmittance();
    void databaseRemovedAfterStart();
    void factorMissing_data();
    void factorMissing();
    void factorStoredAsText();
    void notShippedDatabase_data();
    void notShippedDatabase();
};

namespace {
const ShownBox kIncomplete = warning(
    "Inserimento non valido", "Mancano dei campi da riempire o delle selezioni da effettuare!");
const ShownBox kNotNumbers =
    warning("Errore di inserimento", "Assicurati di aver inserito solo valori numerici.");
const ShownBox kNoSaving =
    warning("Inserimento non valido", "Non viene conseguito un risparmio energetico! Scegli la "
                                      "chiusura oscurante iniziale e finale");
}  // namespace

void TestCalcola::result_data()
{
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<QString>("shown");
    // Typed as the program's users type decimals, with the comma key.
    for (const HandSaving& c : kHandSavings)
        QTest::newRow(c.name) << handInputs(c, QLatin1Char(',')) << QString::fromLatin1(c.shown);
}

// The result is shown in its disabled field and Save is enabled; a second press shows the same.
// The factors are rows added to the shipped file, so the first result comes after the box that
// says so, and only the first.
void TestCalcola::result()
{
    QFETCH(Inputs, inputs);
    QFETCH(QString, shown);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    enterInputs(*w, inputs);
    click(w->pushButton_CALCOLA);
    QCOMPARE(w->lineEdit_Risparmio->text(), shown);
    QVERIFY(!w->lineEdit_Risparmio->isEnabled());
    QVERIFY(w->pushButton_SALVA->isEnabled());
    click(w->pushButton_CALCOLA);
    QCOMPARE(w->lineEdit_Risparmio->text(), shown);
    QVERIFY(w->pushButton_SALVA->isEnabled());
    QCOMPARE(boxes.boxes, QList<ShownBox>{notShippedBox(dir.file("velbrina.sqlite"))});
}

void TestCalcola::shippedValues_data()
{
    QTest::addColumn<ShippedPicks>("picks");
    QTest::addColumn<QStringList>("fields");  // the resistances, transmittance and surface shown
    QTest::addColumn<QString>("result");
    // Milano, outside, gas boiler, a 2.8 m² aluminium shutter replaced by an insulated one, a PVC
    // window with double glazing 4-12-4 (2.8 W/m²K): U 2.8, R 0.12 and 0.31, S 2.8, GG 2404,
    // k 1.0, eta 1.24, evaluated independently in IEEE doubles.
    QTest::newRow("the shipped example")
        << ShippedPicks() << QStringList{"0.12", "0.31", "2.8", "2.80"} << "64.57";
    // Where the order of the two factors shows in the cent: with k × GG × eta the saving is
    // 2.2049999999999983, with eta × GG × k 2.205000000000002 (2.21).
    ShippedPicks fermo;
    fermo.province = QStringLiteral("FM");
    fermo.system = QStringLiteral("Caldaia a gasolio");
    fermo.surface = QStringLiteral("2,5");
    fermo.initial = QStringLiteral("Scuro in legno, perm. elevata");
    fermo.final = QStringLiteral("Avv. PVC o legno, perm. media");
    fermo.frame = QStringLiteral("Misto");
    fermo.glass = QStringLiteral("Triplo vetro basso emissivo + argon");
    QTest::newRow("the cent of the factors' order")
        << fermo << QStringList{"0.14", "0.16", "1.4", "2.50"} << "2.2";
}

// Everything from the shipped lists: the values shown in the fields, and the result.
void TestCalcola::shippedValues()
{
    QFETCH(ShippedPicks, picks);
    QFETCH(QStringList, fields);
    QFETCH(QString, result);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    calculateShipped(*w, picks);
    QCOMPARE((QStringList{w->lineEdit_ResIN->text(), w->lineEdit_ResFin->text(),
                          w->lineEdit_trasmittanza->text(), w->lineEdit_SUP->text()}),
             fields);
    QCOMPARE(w->lineEdit_Risparmio->text(), result);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestCalcola::incomplete_data()
{
    // Each row's name is also the object name that incomplete() looks up, so renaming a widget in
    // the window breaks its row.
    QTest::addColumn<QString>("missing");
    for (const char* name : {"comboBox_Prov", "comboBox_Amb", "lineEdit_SUP", "lineEdit_ResIN",
                             "lineEdit_ResFin", "lineEdit_trasmittanza", "comboBox_impterm"})
        QTest::newRow(name) << name;
}

void TestCalcola::incomplete()
{
    QFETCH(QString, missing);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    // Empty braces take the default inputs, a complete set that gives 0.31 in factorMissing(), so
    // the part cleared below is the only reason for the box.
    enterInputs(*w, {});
    if (auto* box = w->findChild<QComboBox*>(missing)) {
        choose(box, "Seleziona");
    } else {
        QLineEdit* field = w->findChild<QLineEdit*>(missing);
        // Focus, selection and the Delete key empty the field through keyboard input, as a user
        // would; setText() would not emit textEdited().
        clickInto(field);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
    }
    click(w->pushButton_CALCOLA);
    QCOMPARE(boxes.boxes, QList<ShownBox>{kIncomplete});
    QCOMPARE(w->lineEdit_Risparmio->text(), QString());
    QVERIFY(!w->pushButton_SALVA->isEnabled());
}

// A field holding only blanks is not empty, but it is not a number either.
void TestCalcola::notNumbers()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    enterInputs(*w, {});
    // setText() bypasses any validator, so the blanks reach the calculation whatever the field
    // accepts from the keyboard.
    w->lineEdit_ResFin->setText(QStringLiteral("   "));
    click(w->pushButton_CALCOLA);
    QCOMPARE(boxes.boxes, QList<ShownBox>{kNotNumbers});
    QCOMPARE(w->lineEdit_Risparmio->text(), QString());
}

void TestCalcola::noSaving_data()
{
    // The final resistance has to be strictly higher: 0.2 against 0.2 is refused just as 0.3
    // against 0.1.
    QTest::addColumn<QString>("rIn");
    QTest::addColumn<QString>("rFin");
    QTest::newRow("equal") << "0.2"
                           << "0.2";
    QTest::newRow("final lower") << "0.3"
                                 << "0.1";
}

void TestCalcola::noSaving()
{
    QFETCH(QString, rIn);
    QFETCH(QString, rFin);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    Inputs inputs;
    inputs.rIn = rIn;
    inputs.rFin = rFin;
    enterInputs(*w, inputs);
    click(w->pushButton_CALCOLA);
    QCOMPARE(boxes.boxes, QList<ShownBox>{kNoSaving});
    QCOMPARE(w->lineEdit_Risparmio->text(), QString());
    QVERIFY(!w->pushButton_SALVA->isEnabled());
}

// A transmittance of zero gives no result and no message, before the database is opened.
void TestCalcola::zeroTransmittance()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    Inputs inputs;
    inputs.u = QStringLiteral("0");
    enterInputs(*w, inputs);
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("0.00"));
    // With the file gone, opening the database would show the missing-file box of
    // databaseRemovedAfterStart(). The empty box list at the end therefore proves that zero is
    // caught first.
    QVERIFY(QFile::remove(dir.file("velbrina.sqlite")));
    click(w->pushButton_CALCOLA);
    QCOMPARE(w->lineEdit_Risparmio->text(), QString());
    QVERIFY(!w->pushButton_SALVA->isEnabled());
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestCalcola::databaseRemovedAfterStart()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    // Inputs are entered while the file still exists, so the single box expected below comes from
    // the press alone. One box, not one per factor: the calculation ends at the missing file.
    enterInputs(*w, {});
    QVERIFY(QFile::remove(dir.file("velbrina.sqlite")));
    click(w->pushButton_CALCOLA);
    QCOMPARE(boxes.boxes,
             QList<ShownBox>{warning("Attenzione", "Il database 'velbrina.sqlite' non esiste.")});
    QCOMPARE(w->lineEdit_Risparmio->text(), QString());
    QVERIFY(!w->pushButton_SALVA->isEnabled());
}

void TestCalcola::factorMissing_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("no degree days row") << "DELETE FROM Provincie WHERE Provincia = 'GG800'";
    QTest::newRow("null coefficient") << "UPDATE Ambiente SET Coeff = NULL WHERE Confine = 'K1'";
    QTest::newRow("factor with a comma")
        << "UPDATE TabellaRend SET Rendim = '0,5' WHERE [Impianto termico] = 'ETA0.125'";
    QTest::newRow("table gone") << "DROP TABLE TabellaRend";
}

// A factor that cannot be read stops the calculation silently; the result shown stays.
void TestCalcola::factorMissing()
{
    QFETCH(QString, change);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    enterInputs(*w, {});
    click(w->pushButton_CALCOLA);
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("0.31"));
    changeDatabase(dir.file("velbrina.sqlite"), {change});
    click(w->pushButton_CALCOLA);
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("0.31"));
    QVERIFY(w->pushButton_SALVA->isEnabled());
    QCOMPARE(boxes.boxes, QList<ShownBox>{notShippedBox(dir.file("velbrina.sqlite"))});
}

void TestCalcola::factorStoredAsText()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    changeDatabase(dir.file("velbrina.sqlite"),
                   {"UPDATE Provincie SET GradiGiorno = ' 800 ' WHERE Provincia = 'GG800'"});
    enterInputs(*w, {});
    click(w->pushButton_CALCOLA);
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("0.31"));
    QCOMPARE(boxes.boxes, QList<ShownBox>{notShippedBox(dir.file("velbrina.sqlite"))});
}

void TestCalcola::notShippedDatabase_data()
{
    QTest::addColumn<bool>("changedAtStart");
    QTest::newRow("changed before the start") << true;
    QTest::newRow("changed after a result") << false;
}

// A database that is not the shipped file, changed where no read of the program looks: the box
// that names it comes before the result is shown, once a run, whenever the change was made. The
// shipped file gives no box (shippedValues).
void TestCalcola::notShippedDatabase()
{
    QFETCH(bool, changedAtStart);
    WorkDir dir;
    const QString database = dir.file("velbrina.sqlite");
    const auto change = [&database](const char* note) {
        changeDatabase(database, {QStringLiteral("UPDATE Fonti SET Nota = '%1' WHERE rowid = 1")
                                      .arg(QLatin1String(note))});
    };
    if (changedAtStart)
        change("modificata");
    BoxRecorder boxes;
    const auto w = openWindow();
    calculateShippedExample(*w);
    if (!changedAtStart) {
        QCOMPARE(boxes.take(), QList<ShownBox>());
        change("modificata");
        choose(w->comboBox_Prov, "RM");
        choose(w->comboBox_Prov, "MI");
        click(w->pushButton_CALCOLA);
    }
    QCOMPARE(boxes.take(), QList<ShownBox>{notShippedBox(database)});
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("64.57"));
    QVERIFY(w->pushButton_SALVA->isEnabled());

    // Said once a run: another change, another result, no box.
    change("modificata ancora");
    choose(w->comboBox_Prov, "RM");
    click(w->pushButton_CALCOLA);
    QCOMPARE(boxes.take(), QList<ShownBox>());
    QVERIFY(!w->lineEdit_Risparmio->text().isEmpty());

    // While the box is open, the result is not shown yet and "Salva" is disabled.
    WorkDir other;
    changeDatabase(other.file("velbrina.sqlite"),
                   {"UPDATE Fonti SET Nota = 'di un altro' WHERE rowid = 1"});
    const auto second = openWindow();
    QStringList whileOpen;
    boxes.whileOpen = [&](QMessageBox*) {
        whileOpen << second->lineEdit_Risparmio->text()
                  << (second->pushButton_SALVA->isEnabled() ? "Salva" : "");
    };
    calculateShippedExample(*second);
    QCOMPARE(boxes.take(), QList<ShownBox>{notShippedBox(other.file("velbrina.sqlite"))});
    QCOMPARE(whileOpen, (QStringList{"", ""}));
    QCOMPARE(second->lineEdit_Risparmio->text(), QStringLiteral("64.57"));
    QVERIFY(second->pushButton_SALVA->isEnabled());
}

QTEST_MAIN(TestCalcola)
#include "tst_calcola.moc"
