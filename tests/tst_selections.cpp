// The reactions to the picklists and to the check box of the typed transmittance.
#include "boxes.h"
#include "fixture.h"
#include "widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

class TestSelections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void shutterTypes_data();
    void shutterTypes();
    void shutterTypeWithoutRow();
    void transmittance();
    void storedValueShown_data();
    void storedValueShown();
    void frameWithoutGlass();
    void glassWithoutFrame();
    void pairWithoutRow();
    void missingFrameTable();
    void databaseRemovedAfterStart();
    void tickCheckBox();
    void tickWithNothingChosen();
    void untickCheckBox();
    void untickRunsFieldCheckFirst_data();
    void untickRunsFieldCheckFirst();
    void everySelectionInvalidatesResult_data();
    void everySelectionInvalidatesResult();
};

#define COMPARE_FIELD(field, expectedText, expectedEnabled, expectedReadOnly)                      \
    do {                                                                                           \
        QCOMPARE((field)->text(), QString(expectedText));                                          \
        QCOMPARE((field)->isEnabled(), expectedEnabled);                                           \
        QCOMPARE((field)->isReadOnly(), expectedReadOnly);                                         \
    } while (false)

void TestSelections::shutterTypes_data()
{
    QTest::addColumn<bool>("initial");
    QTest::newRow("initial") << true;
    QTest::newRow("final") << false;
}

// "Altra" opens the field for typing, a listed type fills and closes it, "Seleziona" empties
// and closes it.
void TestSelections::shutterTypes()
{
    QFETCH(bool, initial);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    QComboBox* box = initial ? w->comboBox_ChiuIN : w->comboBox_ChiuFin;
    QLineEdit* field = initial ? w->lineEdit_ResIN : w->lineEdit_ResFin;
    const QString listed =
        initial ? "Avv. alluminio, perm. media" : "Alto isolamento, perm. molto bassa";
    const QString value = initial ? "0.12" : "0.455";

    choose(box, "Altra");
    COMPARE_FIELD(field, "", true, false);
    typeInto(field, "0.3");
    choose(box, listed);
    COMPARE_FIELD(field, value, false, true);
    choose(box, "Altra");
    COMPARE_FIELD(field, "", true, false);
    choose(box, listed);
    choose(box, "Seleziona");
    COMPARE_FIELD(field, "", false, true);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

// A type whose row is gone or has no value leaves the field as it was, without a message.
void TestSelections::shutterTypeWithoutRow()
{
    WorkDir dir;
    changeDatabase(dir.file("velbrina.sqlite"),
                   {"UPDATE Tabellatipochiusure SET [Resistenza supp] = NULL "
                    "WHERE [Tipo di chiusura] = 'Persiana a lamelle'"});
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_ChiuIN, "Avv. alluminio, perm. media");
    changeDatabase(dir.file("velbrina.sqlite"), {"DELETE FROM Tabellatipochiusure WHERE [Tipo di "
                                                 "chiusura] = 'Scuro in legno, perm. media'"});
    choose(w->comboBox_ChiuIN, "Scuro in legno, perm. media");
    COMPARE_FIELD(w->lineEdit_ResIN, "0.12", false, true);
    choose(w->comboBox_ChiuIN, "Persiana a lamelle");
    COMPARE_FIELD(w->lineEdit_ResIN, "0.12", false, true);
    choose(w->comboBox_ChiuIN, "Altra");
    choose(w->comboBox_ChiuIN, "Persiana a lamelle");
    COMPARE_FIELD(w->lineEdit_ResIN, "", true, false);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestSelections::transmittance()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_tipotelaio, "Legno");
    choose(w->comboBox_tipovetro, "Doppio vetro basso emissivo + argon");
    COMPARE_FIELD(w->lineEdit_trasmittanza, "1.5", false, false);
    choose(w->comboBox_tipotelaio, "Metallo no taglio termico");
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("2.5"));
    choose(w->comboBox_tipovetro, "Vetro singolo");
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("6.0"));
    choose(w->comboBox_tipotelaio, "Seleziona");
    COMPARE_FIELD(w->lineEdit_trasmittanza, "", false, false);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestSelections::storedValueShown_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("integer") << "3"
                             << "3";
    QTest::newRow("whole real") << "2.0"
                                << "2.0";
    QTest::newRow("shortest real") << "0.1 + 0.2"
                                   << "0.30000000000000004";
    QTest::newRow("small real") << "0.00001"
                                << "1e-05";
    QTest::newRow("text") << "'2.50'"
                          << "2.50";
}

// A value from the database is shown as it is stored: an integer without a point, a real in
// its shortest form, a text as written.
void TestSelections::storedValueShown()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    WorkDir dir;
    // A column without a declared type keeps each value in the kind it was written.
    changeDatabase(
        dir.file("velbrina.sqlite"),
        {"DROP TABLE TabellaTelaioLegno",
         "CREATE TABLE TabellaTelaioLegno ([Tipo di vetro] TEXT, [Trasmittanza Infisso])",
         "INSERT INTO TabellaTelaioLegno VALUES ('Vetro singolo', " + stored + ")"});
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_tipotelaio, "Legno");
    choose(w->comboBox_tipovetro, "Vetro singolo");
    COMPARE_FIELD(w->lineEdit_trasmittanza, shown, false, false);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

// A frame with the glass still on "Seleziona" only empties the result; the field keeps its text.
void TestSelections::frameWithoutGlass()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_tipotelaio, "PVC");
    choose(w->comboBox_tipovetro, "Vetro singolo");
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("5.0"));
    QFile::remove(dir.file("velbrina.sqlite"));
    choose(w->comboBox_tipovetro, "Seleziona");
    QCOMPARE(w->lineEdit_trasmittanza->text(), QString());
    choose(w->comboBox_tipotelaio, "Misto");
    COMPARE_FIELD(w->lineEdit_trasmittanza, "", false, false);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestSelections::glassWithoutFrame()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_tipovetro, "Vetro singolo");
    COMPARE_FIELD(w->lineEdit_trasmittanza, "", false, false);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestSelections::pairWithoutRow()
{
    WorkDir dir;
    changeDatabase(dir.file("velbrina.sqlite"),
                   {"DELETE FROM TabellaTelaioPVC WHERE [Tipo di vetro] = 'Doppio vetro 4-6-4'"});
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_tipovetro, "Vetro singolo");
    choose(w->comboBox_tipotelaio, "PVC");
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("5.0"));
    choose(w->comboBox_tipovetro, "Doppio vetro 4-6-4");
    QCOMPARE(boxes.take(), QList<ShownBox>{warning(
                               "Attenzione", "Nessun valore di trasmittanza trovato per questa "
                                             "combinazione.")});
    COMPARE_FIELD(w->lineEdit_trasmittanza, "", false, false);
}

void TestSelections::missingFrameTable()
{
    WorkDir dir;
    changeDatabase(dir.file("velbrina.sqlite"), {"DROP TABLE TabellaTelaioMisto"});
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_tipotelaio, "Legno");
    choose(w->comboBox_tipovetro, "Vetro singolo");
    choose(w->comboBox_tipotelaio, "Misto");
    QCOMPARE(boxes.take(), QList<ShownBox>{critical(
                               "Errore database", "Errore durante la lettura della trasmittanza:\n"
                                                  "no such table: TabellaTelaioMisto")});
    // The field keeps what it showed.
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("4.9"));
}

// Without the database a glass choice reports the missing file, then that no transmittance
// could be read; the field keeps what it shows, even with the frame on "Seleziona".
void TestSelections::databaseRemovedAfterStart()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_tipotelaio, "Legno");
    choose(w->comboBox_tipovetro, "Vetro singolo");
    QFile::remove(dir.file("velbrina.sqlite"));
    choose(w->comboBox_tipovetro, "Doppio vetro 4-6-4");
    const QList<ShownBox> noDatabase{
        warning("Attenzione", "Il database 'velbrina.sqlite' non esiste."),
        critical("Errore database",
                 "Impossibile leggere la trasmittanza: il database non è disponibile.")};
    QCOMPARE(boxes.take(), noDatabase);
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("4.9"));
    choose(w->comboBox_tipotelaio, "Seleziona");
    QCOMPARE(w->lineEdit_trasmittanza->text(), QString());
    choose(w->comboBox_tipovetro, "Vetro singolo");
    QCOMPARE(boxes.take(), noDatabase);
    choose(w->comboBox_ChiuIN, "Persiana a lamelle");
    QCOMPARE(boxes.take(), QList<ShownBox>{noDatabase[0]});
    COMPARE_FIELD(w->lineEdit_ResIN, "", false, false);
}

// Ticking empties frame and glass first (their handlers run inside), then opens the field.
void TestSelections::tickCheckBox()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_tipotelaio, "Legno");
    choose(w->comboBox_tipovetro, "Vetro singolo");
    QSignalSpy vetro(w->comboBox_tipovetro, &QComboBox::currentIndexChanged);
    QSignalSpy telaio(w->comboBox_tipotelaio, &QComboBox::currentIndexChanged);
    QSignalSpy texts(w->lineEdit_trasmittanza, &QLineEdit::textChanged);
    click(w->checkBox);
    QVERIFY(w->checkBox->isChecked());
    QCOMPARE(vetro.size(), 1);
    QCOMPARE(telaio.size(), 1);
    QCOMPARE(texts.size(), 1);  // emptied by the glass handler; the later clear changes nothing
    QCOMPARE(w->comboBox_tipovetro->currentText(), QStringLiteral("Seleziona"));
    QCOMPARE(w->comboBox_tipotelaio->currentText(), QStringLiteral("Seleziona"));
    QVERIFY(!w->comboBox_tipovetro->isEnabled());
    QVERIFY(!w->comboBox_tipotelaio->isEnabled());
    COMPARE_FIELD(w->lineEdit_trasmittanza, "", true, false);
    QCOMPARE(QApplication::focusWidget(), w->lineEdit_trasmittanza);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestSelections::tickWithNothingChosen()
{
    WorkDir dir;
    const auto w = openWindow();
    QSignalSpy vetro(w->comboBox_tipovetro, &QComboBox::currentIndexChanged);
    QSignalSpy telaio(w->comboBox_tipotelaio, &QComboBox::currentIndexChanged);
    click(w->checkBox);
    QCOMPARE(vetro.size() + telaio.size(), 0);
    COMPARE_FIELD(w->lineEdit_trasmittanza, "", true, false);
    QCOMPARE(QApplication::focusWidget(), w->lineEdit_trasmittanza);
}

void TestSelections::untickCheckBox()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    click(w->checkBox);
    typeInto(w->lineEdit_trasmittanza, "3");
    w->lineEdit_SUP->setFocus();
    QCOMPARE(w->lineEdit_trasmittanza->text(), QStringLiteral("3.00"));
    click(w->checkBox);
    QVERIFY(!w->checkBox->isChecked());
    QVERIFY(w->comboBox_tipovetro->isEnabled());
    QVERIFY(w->comboBox_tipotelaio->isEnabled());
    QCOMPARE(w->comboBox_tipovetro->currentText(), QStringLiteral("Seleziona"));
    QCOMPARE(w->comboBox_tipotelaio->currentText(), QStringLiteral("Seleziona"));
    COMPARE_FIELD(w->lineEdit_trasmittanza, "", false, false);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestSelections::untickRunsFieldCheckFirst_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<ShownBox>>("expectedBoxes");
    QTest::newRow("valid") << "3" << QStringList{"3.00", ""} << QList<ShownBox>();
    QTest::newRow("out of range") << "9" << QStringList{""}
                                  << QList<ShownBox>{warning("Errore di inserimento",
                                                             "Il valore deve essere tra 0 e 7")};
}

// Clicking the check box takes the focus from the typed transmittance, so its check runs first.
void TestSelections::untickRunsFieldCheckFirst()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, texts);
    QFETCH(QList<ShownBox>, expectedBoxes);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    click(w->checkBox);
    typeInto(w->lineEdit_trasmittanza, typed);
    QSignalSpy changes(w->lineEdit_trasmittanza, &QLineEdit::textChanged);
    click(w->checkBox);
    QStringList seen;
    for (const QList<QVariant>& change : changes)
        seen << change.at(0).toString();
    QCOMPARE(seen, texts);
    QCOMPARE(boxes.boxes, expectedBoxes);
    QCOMPARE(w->lineEdit_trasmittanza->text(), QString());
}

void TestSelections::everySelectionInvalidatesResult_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("item");
    QTest::newRow("province") << "comboBox_Prov"
                              << "GG100";
    QTest::newRow("boundary") << "comboBox_Amb"
                              << "K0.5";
    QTest::newRow("system") << "comboBox_impterm"
                            << "ETA0.9";
    QTest::newRow("initial shutter") << "comboBox_ChiuIN"
                                     << "Persiana a lamelle";
    QTest::newRow("initial to nothing") << "comboBox_ChiuIN"
                                        << "Seleziona";
    QTest::newRow("final shutter") << "comboBox_ChiuFin"
                                   << "Alto isolamento, perm. molto bassa";
    QTest::newRow("check box") << "checkBox"
                               << "";
}

void TestSelections::everySelectionInvalidatesResult()
{
    QFETCH(QString, list);
    QFETCH(QString, item);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    Inputs inputs;
    inputs.province = QStringLiteral("GG500");
    enterInputs(*w, inputs);
    click(w->pushButton_CALCOLA);
    QVERIFY(!w->lineEdit_Risparmio->text().isEmpty());
    QVERIFY(w->pushButton_SALVA->isEnabled());
    if (auto* box = w->findChild<QComboBox*>(list))
        choose(box, item);
    else
        click(w->checkBox);
    QCOMPARE(w->lineEdit_Risparmio->text(), QString());
    QVERIFY(!w->lineEdit_Risparmio->isEnabled());
    QVERIFY(!w->pushButton_SALVA->isEnabled());
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

QTEST_MAIN(TestSelections)
#include "tst_selections.moc"
