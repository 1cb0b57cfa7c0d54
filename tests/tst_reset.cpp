// "Pulisci": the same start state whatever came before, and never a message.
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

class TestReset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void afterCalculation();
    void withTypedTransmittance();
    void withTypedResistances();
    void whenNothingIsChosen();
    void withFocusInField_data();
    void withFocusInField();
    void withoutDatabase();
};

namespace {

// The state a reset leaves, whatever the state before.
void verifyCleared(const Widget& w)
{
    for (QComboBox* box : {w.comboBox_Prov, w.comboBox_Amb, w.comboBox_impterm, w.comboBox_ChiuIN,
                           w.comboBox_ChiuFin, w.comboBox_tipotelaio, w.comboBox_tipovetro})
        QCOMPARE(box->currentText(), QStringLiteral("Seleziona"));
    for (QLineEdit* field : {w.lineEdit_SUP, w.lineEdit_ResIN, w.lineEdit_ResFin,
                             w.lineEdit_trasmittanza, w.lineEdit_Risparmio})
        QCOMPARE(field->text(), QString());
    QVERIFY(w.lineEdit_SUP->isEnabled());
    QVERIFY(!w.lineEdit_ResIN->isEnabled());
    QVERIFY(!w.lineEdit_ResFin->isEnabled());
    QVERIFY(!w.lineEdit_trasmittanza->isEnabled());
    QVERIFY(!w.lineEdit_Risparmio->isEnabled());
    QVERIFY(!w.checkBox->isChecked());
    QVERIFY(w.comboBox_tipotelaio->isEnabled());
    QVERIFY(w.comboBox_tipovetro->isEnabled());
    QVERIFY(!w.pushButton_SALVA->isEnabled());
}

}  // namespace

void TestReset::afterCalculation()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    calculateShippedExample(*w);
    QVERIFY(w->pushButton_SALVA->isEnabled());
    click(w->pushButton_PULISCI);
    verifyCleared(*w);
    QVERIFY(w->lineEdit_ResIN->isReadOnly());
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestReset::withTypedTransmittance()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    click(w->checkBox);
    typeInto(w->lineEdit_trasmittanza, "2.5");
    click(w->pushButton_PULISCI);
    verifyCleared(*w);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestReset::withTypedResistances()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_ChiuIN, "Altra");
    typeInto(w->lineEdit_ResIN, "0.1");
    choose(w->comboBox_ChiuFin, "Altra");
    typeInto(w->lineEdit_ResFin, "0.3");
    click(w->pushButton_PULISCI);
    verifyCleared(*w);
    QVERIFY(w->lineEdit_ResIN->isReadOnly());
    QVERIFY(w->lineEdit_ResFin->isReadOnly());
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

// With every list already on "Seleziona" no list handler runs, and the end state is the same.
void TestReset::whenNothingIsChosen()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    QList<QSignalSpy*> spies;
    for (QComboBox* box : w->findChildren<QComboBox*>())
        spies << new QSignalSpy(box, &QComboBox::currentIndexChanged);
    click(w->pushButton_PULISCI);
    for (QSignalSpy* spy : spies) {
        QCOMPARE(spy->size(), 0);
        delete spy;
    }
    verifyCleared(*w);
    QCOMPARE(QApplication::focusWidget(), w->pushButton_PULISCI);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestReset::withFocusInField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<ShownBox>>("expectedBoxes");
    QTest::newRow("valid") << "5" << QStringList{"5.00", ""} << QList<ShownBox>();
    QTest::newRow("out of range") << "150" << QStringList{""}
                                  << QList<ShownBox>{
                                         warning("Errore di inserimento",
                                                 "Il valore deve essere compreso tra 0 e 100")};
}

// The click on "Pulisci" first takes the focus from the field, so its check runs before the reset.
void TestReset::withFocusInField()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, texts);
    QFETCH(QList<ShownBox>, expectedBoxes);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    typeInto(w->lineEdit_SUP, typed);
    QSignalSpy changes(w->lineEdit_SUP, &QLineEdit::textChanged);
    click(w->pushButton_PULISCI);
    QStringList seen;
    for (const QList<QVariant>& change : changes)
        seen << change.at(0).toString();
    QCOMPARE(seen, texts);
    QCOMPARE(boxes.boxes, expectedBoxes);
    verifyCleared(*w);
}

// None of the handlers that the reset sets off reads the database, so no box appears.
void TestReset::withoutDatabase()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    choose(w->comboBox_Prov, "TO");
    choose(w->comboBox_ChiuIN, "Persiana a lamelle");
    choose(w->comboBox_ChiuFin, "Altra");
    choose(w->comboBox_tipotelaio, "Legno");
    choose(w->comboBox_tipovetro, "Vetro singolo");
    QVERIFY(QFile::remove(dir.file("velbrina.sqlite")));
    click(w->pushButton_PULISCI);
    verifyCleared(*w);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

QTEST_MAIN(TestReset)
#include "tst_reset.moc"
