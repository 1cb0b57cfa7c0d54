// The reactions to the picklists and to the check box of the typed transmittance.
#include "boxes.h"
#include "fixture.h"
#include "numbertext.h"
#include "readerrors.h"
#include "referenceranges.h"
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
    void transmittanceStories_data();
    void transmittanceStories();
    void storedValueShown_data();
    void storedValueShown();
    void tickCheckBox();
    void tickWithNothingChosen();
    void untickCheckBox();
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

namespace {

// One pick in a story of the transmittance: the item chosen in a list (no list: the database
// file is removed), then the text of a field (disabled and not read-only) and the boxes shown.
struct Step {
    QString list;
    QString item;
    QString shown;
    QList<ShownBox> boxes = {};
    QString field = QStringLiteral("lineEdit_trasmittanza");
};

Step removeDatabase() { return {{}, {}, {}}; }

}  // namespace

Q_DECLARE_METATYPE(Step)

void TestSelections::transmittanceStories_data()
{
    QTest::addColumn<QStringList>("change");  // run on the database before the window opens
    QTest::addColumn<QList<Step>>("steps");
    const QString frame = QStringLiteral("comboBox_tipotelaio");
    const QString glass = QStringLiteral("comboBox_tipovetro");
    const ShownBox noRow = warning("Attenzione", "Nessun valore di trasmittanza trovato per "
                                                 "questa combinazione.");
    const QList<ShownBox> noDatabase{
        warning("Attenzione", "Il database 'velbrina.sqlite' non esiste."),
        critical("Errore database",
                 "Impossibile leggere la trasmittanza: il database non è disponibile.")};

    QTest::newRow("looked up for each pair")
        << QStringList()
        << QList<Step>{{frame, "Legno", ""},
                       {glass, "Doppio vetro basso emissivo + argon", "1.5"},
                       {frame, "Metallo no taglio termico", "2.5"},
                       {glass, "Vetro singolo", "6.0"},
                       {frame, "Seleziona", ""}};
    // A frame with the glass still on "Seleziona" only empties the result; the field keeps its
    // text, and neither reads the database.
    QTest::newRow("frame without glass") << QStringList()
                                         << QList<Step>{{frame, "PVC", ""},
                                                        {glass, "Vetro singolo", "5.0"},
                                                        removeDatabase(),
                                                        {glass, "Seleziona", ""},
                                                        {frame, "Misto", ""}};
    QTest::newRow("glass without frame")
        << QStringList() << QList<Step>{{glass, "Vetro singolo", ""}};
    QTest::newRow("pair without a row")
        << QStringList{"DELETE FROM TabellaTelaioPVC WHERE [Tipo di vetro] = 'Doppio vetro 4-6-4'"}
        << QList<Step>{{glass, "Vetro singolo", ""},
                       {frame, "PVC", "5.0"},
                       {glass, "Doppio vetro 4-6-4", "", {noRow}}};
    // The field keeps what it showed.
    QTest::newRow("frame table missing")
        << QStringList{"DROP TABLE TabellaTelaioMisto"}
        << QList<Step>{{frame, "Legno", ""},
                       {glass, "Vetro singolo", "4.9"},
                       {frame,
                        "Misto",
                        "4.9",
                        {critical("Errore database",
                                  "Errore durante la lettura della trasmittanza:\n"
                                      + engineFailure("no such table: TabellaTelaioMisto"))}}};
    // Each frame's table holds its transmittances to their range: the top of the range is shown,
    // a value above it refused, and the field keeps what it showed.
    const velbrina::ReferenceRange& range = velbrina::kTransmittanceRange;
    const QString top = QString::fromStdString(velbrina::numberText(range.top));
    const QString above = QString::fromStdString(velbrina::numberText(range.top + 1));
    for (const FrameTable& table : kFrameTables) {
        QTest::addRow("transmittance range of %s", table.table)
            << QStringList{QStringLiteral("UPDATE %1 SET [Trasmittanza Infisso] = %2 "
                                          "WHERE [Tipo di vetro] = 'Doppio vetro 4-6-4'")
                               .arg(table.table, top),
                           QStringLiteral("UPDATE %1 SET [Trasmittanza Infisso] = %2 "
                                          "WHERE [Tipo di vetro] = 'Vetro singolo'")
                               .arg(table.table, above)}
            << QList<Step>{
                   {glass, "Doppio vetro 4-6-4", ""},
                   {frame, table.frame, top},
                   {glass,
                    "Vetro singolo",
                    top,
                    {critical("Errore database",
                              "Errore durante la lettura della trasmittanza:\n"
                                  + outOfRange(
                                      table.table, "Trasmittanza Infisso", "Vetro singolo", above,
                                      QString::fromStdString(velbrina::rangeText(range))))}}};
    }
    // Without the database a glass choice reports the missing file, then that no transmittance
    // could be read; the field keeps what it shows, even with the frame on "Seleziona".
    QTest::newRow("database removed after start")
        << QStringList()
        << QList<Step>{
               {frame, "Legno", ""},
               {glass, "Vetro singolo", "4.9"},
               removeDatabase(),
               {glass, "Doppio vetro 4-6-4", "4.9", noDatabase},
               {frame, "Seleziona", ""},
               {glass, "Vetro singolo", "", noDatabase},
               {"comboBox_ChiuIN", "Persiana a lamelle", "", {noDatabase[0]}, "lineEdit_ResIN"}};
}

// Frame and glass picked in turn: after each pick, the transmittance shown and the boxes.
void TestSelections::transmittanceStories()
{
    QFETCH(QStringList, change);
    QFETCH(QList<Step>, steps);
    WorkDir dir;
    if (!change.isEmpty())
        changeDatabase(dir.file("velbrina.sqlite"), change);
    BoxRecorder boxes;
    const auto w = openWindow();
    for (const Step& step : steps) {
        if (step.list.isEmpty()) {
            QVERIFY(QFile::remove(dir.file("velbrina.sqlite")));
            continue;
        }
        choose(w->findChild<QComboBox*>(step.list), step.item);
        const QList<ShownBox> shown = boxes.take();
        QLineEdit* field = w->findChild<QLineEdit*>(step.field);
        if (shown != step.boxes || field->text() != step.shown)
            qWarning("after %s in %s", qPrintable(step.item), qPrintable(step.list));
        QCOMPARE(shown, step.boxes);
        COMPARE_FIELD(field, step.shown, false, false);
    }
}

void TestSelections::storedValueShown_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("integer") << "3"
                             << "3";
    QTest::newRow("whole real") << "2.0"
                                << "2.0";
    QTest::newRow("shortest real") << "0.7 + 0.2"
                                   << "0.8999999999999999";
    QTest::newRow("text") << "'2.50'"
                          << "2.50";
}

// A value from the database is shown as it is stored: an integer without a point, a real in
// its shortest form, a text as written. (No transmittance inside its range is written in
// exponent form; the boxes of values out of range show that form, tst_databasereader.)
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

void TestSelections::everySelectionInvalidatesResult_data()
{
    QTest::addColumn<bool>("shipped");  // the shipped example calculated, else typed inputs
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("before");  // chosen in the list before "Calcola", if any
    QTest::addColumn<QString>("item");
    QTest::newRow("province") << false << "comboBox_Prov"
                              << ""
                              << "GG800";
    QTest::newRow("boundary") << false << "comboBox_Amb"
                              << ""
                              << "K0.5";
    QTest::newRow("system") << false << "comboBox_impterm"
                            << ""
                            << "ETA0.1125";
    QTest::newRow("initial shutter") << false << "comboBox_ChiuIN"
                                     << ""
                                     << "Persiana a lamelle";
    QTest::newRow("initial to nothing") << false << "comboBox_ChiuIN"
                                        << ""
                                        << "Seleziona";
    QTest::newRow("final shutter") << false << "comboBox_ChiuFin"
                                   << ""
                                   << "Alto isolamento, perm. molto bassa";
    QTest::newRow("check box") << false << "checkBox"
                               << ""
                               << "";
    // Another type with the same value as before: the field's text does not change, so only the
    // selection's own handler can empty the result.
    QTest::newRow("initial shutter, same resistance") << true << "comboBox_ChiuIN"
                                                      << ""
                                                      << "Avv. PVC o legno, perm. elevata";  // 0.12
    QTest::newRow("final shutter, same resistance")
        << true << "comboBox_ChiuFin"
        << "Avv. coibentato, perm. bassa"
        << "Avv. PVC o legno, perm. molto bassa";  // 0.26
    QTest::newRow("frame, same transmittance") << true << "comboBox_tipotelaio"
                                               << ""
                                               << "Legno";  // 2.8 with "Doppio vetro 4-12-4"
}

// After a calculation every change of a selection empties the result and disables "Salva".
void TestSelections::everySelectionInvalidatesResult()
{
    QFETCH(bool, shipped);
    QFETCH(QString, list);
    QFETCH(QString, before);
    QFETCH(QString, item);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    auto* box = w->findChild<QComboBox*>(list);
    if (shipped) {
        calculateShippedExample(*w);
        if (!before.isEmpty()) {
            choose(box, before);
            click(w->pushButton_CALCOLA);
        }
    } else {
        Inputs inputs;
        inputs.province = QStringLiteral("GG4000");
        enterInputs(*w, inputs);
        click(w->pushButton_CALCOLA);
    }
    QVERIFY(!w->lineEdit_Risparmio->text().isEmpty());
    QVERIFY(w->pushButton_SALVA->isEnabled());
    if (box)
        choose(box, item);
    else
        click(w->checkBox);
    QCOMPARE(w->lineEdit_Risparmio->text(), QString());
    QVERIFY(!w->lineEdit_Risparmio->isEnabled());
    QVERIFY(!w->pushButton_SALVA->isEnabled());
    QCOMPARE(boxes.boxes, QList<ShownBox>{notShippedBox(dir.file("velbrina.sqlite"))});
}

QTEST_MAIN(TestSelections)
#include "tst_selections.moc"
