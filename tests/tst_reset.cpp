// "Pulisci": the same start state whatever came before, and never a message.
#include "boxes.h"
#include "fixture.h"
#include "widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>
#include <vector>

class TestReset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void reset_data();
    void reset();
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

namespace {

// What the user did before pressing "Pulisci".
struct Action {
    enum Kind { Choose, Type, Click, RemoveDatabase, CalculateShippedExample } kind;
    QString target = {};  // the object name of the list, field or button
    QString text = {};
};

}  // namespace

Q_DECLARE_METATYPE(Action)

void TestReset::reset_data()
{
    QTest::addColumn<QList<Action>>("before");
    QTest::addColumn<QStringList>("changedLists");  // the lists whose handlers the reset runs
    QTest::addColumn<QStringList>("readOnly");      // the resistance fields left read-only
    const QStringList shutterFields{"lineEdit_ResIN", "lineEdit_ResFin"};
    QTest::newRow("after a calculation")
        << QList<Action>{{Action::CalculateShippedExample}}
        << QStringList{"comboBox_Prov",      "comboBox_Amb",     "comboBox_impterm",
                       "comboBox_ChiuIN",    "comboBox_ChiuFin", "comboBox_tipovetro",
                       "comboBox_tipotelaio"}
        << shutterFields;
    QTest::newRow("with a typed transmittance")
        << QList<Action>{{Action::Click, "checkBox"},
                         {Action::Type, "lineEdit_trasmittanza", "2.5"}}
        << QStringList() << QStringList();
    QTest::newRow("with typed resistances")
        << QList<Action>{{Action::Choose, "comboBox_ChiuIN", "Altra"},
                         {Action::Type, "lineEdit_ResIN", "0.1"},
                         {Action::Choose, "comboBox_ChiuFin", "Altra"},
                         {Action::Type, "lineEdit_ResFin", "0.3"}}
        << QStringList{"comboBox_ChiuIN", "comboBox_ChiuFin"} << shutterFields;
    // With every list already on "Seleziona" no list handler runs, and the end state is the same.
    QTest::newRow("when nothing is chosen") << QList<Action>() << QStringList() << QStringList();
    // None of the handlers that the reset sets off reads the database, so no box appears.
    QTest::newRow("without the database")
        << QList<Action>{{Action::Choose, "comboBox_Prov", "TO"},
                         {Action::Choose, "comboBox_ChiuIN", "Persiana a lamelle"},
                         {Action::Choose, "comboBox_ChiuFin", "Altra"},
                         {Action::Choose, "comboBox_tipotelaio", "Legno"},
                         {Action::Choose, "comboBox_tipovetro", "Vetro singolo"},
                         {Action::RemoveDatabase}}
        << QStringList{"comboBox_Prov", "comboBox_ChiuIN", "comboBox_ChiuFin", "comboBox_tipovetro",
                       "comboBox_tipotelaio"}
        << shutterFields;
}

// Whatever came before, the reset leaves the same start state, runs the handlers of the lists
// it changes, leaves the focus on "Pulisci" and shows no box.
void TestReset::reset()
{
    QFETCH(QList<Action>, before);
    QFETCH(QStringList, changedLists);
    QFETCH(QStringList, readOnly);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    for (const Action& action : before) {
        switch (action.kind) {
        case Action::Choose:
            choose(w->findChild<QComboBox*>(action.target), action.text);
            break;
        case Action::Type:
            typeInto(w->findChild<QLineEdit*>(action.target), action.text);
            break;
        case Action::Click:
            click(w->findChild<QAbstractButton*>(action.target));
            break;
        case Action::RemoveDatabase:
            QVERIFY(QFile::remove(dir.file("velbrina.sqlite")));
            break;
        case Action::CalculateShippedExample:
            calculateShippedExample(*w);
            QVERIFY(w->pushButton_SALVA->isEnabled());
            break;
        }
    }
    QStringList changed;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QList<QComboBox*> lists = w->findChildren<QComboBox*>();
    for (QComboBox* box : lists)
        spies.push_back(std::make_unique<QSignalSpy>(box, &QComboBox::currentIndexChanged));
    click(w->pushButton_PULISCI);
    for (qsizetype i = 0; i < lists.size(); ++i)
        if (!spies[std::size_t(i)]->isEmpty())
            changed << lists[i]->objectName();
    changed.sort();
    changedLists.sort();
    QCOMPARE(changed, changedLists);
    verifyCleared(*w);
    QStringList readOnlyLeft;
    for (QLineEdit* field : {w->lineEdit_ResIN, w->lineEdit_ResFin})
        if (field->isReadOnly())
            readOnlyLeft << field->objectName();
    QCOMPARE(readOnlyLeft, readOnly);
    QCOMPARE(QApplication::focusWidget(), w->pushButton_PULISCI);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

QTEST_MAIN(TestReset)
#include "tst_reset.moc"
