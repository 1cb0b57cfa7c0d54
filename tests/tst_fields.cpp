// The four numeric fields: the comma key, pasting, the check when a field is left or confirmed,
// its error box, and the result emptied by every change of a field.
#include "boxes.h"
#include "fixture.h"
#include "readerrors.h"
#include "widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest/QTest>

class TestFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void commaKey_data();
    void commaKey();
    void paste_data();
    void paste();
    void confirming_data();
    void confirming();
    void drop_data();
    void drop();
    void returnWithOutOfRangeValue();
    void switchingToAnotherProgram();
    void noSecondBoxFromAnotherField();
    void leftByAClick_data();
    void leftByAClick();
    void changesInvalidateResult_data();
    void changesInvalidateResult();
};

namespace {

const QString kRangeResistance = QStringLiteral("Il valore deve essere tra 0.08 e 0.455.");
const QString kRangeTransmittance = QStringLiteral("Il valore deve essere tra 0 e 7");
const QString kRangeSurface = QStringLiteral("Il valore deve essere compreso tra 0 e 100");
const QString kNotANumber = QStringLiteral("Inserisci solo numeri decimali.");

// Opens the field for typing as a user does and returns it.
QLineEdit* openField(Widget& w, const QString& name)
{
    if (name == QLatin1String("lineEdit_ResIN"))
        choose(w.comboBox_ChiuIN, QStringLiteral("Altra"));
    else if (name == QLatin1String("lineEdit_ResFin"))
        choose(w.comboBox_ChiuFin, QStringLiteral("Altra"));
    else if (name == QLatin1String("lineEdit_trasmittanza"))
        click(w.checkBox);
    return w.findChild<QLineEdit*>(name);
}

void addFieldColumn() { QTest::addColumn<QString>("field"); }

// The text typed key by key, then one key.
QTestEventList keys(const char* typed, Qt::Key last)
{
    QTestEventList list;
    list.addKeyClicks(QString::fromUtf8(typed));
    list.addKeyClick(last);
    return list;
}

}  // namespace

void TestFields::commaKey_data()
{
    addFieldColumn();
    QTest::addColumn<QString>("before");  // typed before the comma key
    QTest::addColumn<QString>("after");   // typed after it
    QTest::addColumn<QString>("shown");
    QTest::newRow("resistance in") << "lineEdit_ResIN"
                                   << "0"
                                   << "25"
                                   << "0.25";
    QTest::newRow("resistance fin") << "lineEdit_ResFin"
                                    << "0"
                                    << "3"
                                    << "0.3";
    QTest::newRow("transmittance") << "lineEdit_trasmittanza"
                                   << "2"
                                   << "8"
                                   << "2.8";
    QTest::newRow("surface") << "lineEdit_SUP"
                             << "12"
                             << "5"
                             << "12.5";
    QTest::newRow("point already there") << "lineEdit_SUP"
                                         << "1.5"
                                         << ""
                                         << "1.5";
    QTest::newRow("lone comma") << "lineEdit_SUP"
                                << ""
                                << "5"
                                << ".5";
}

// The comma key puts a point at the cursor where the validator admits one, never a comma.
void TestFields::commaKey()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, shown);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    QLineEdit* edit = openField(*w, field);
    typeInto(edit, before);
    QTest::keyClick(edit, Qt::Key_Comma);
    QTest::keyClicks(edit, after);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->cursorPosition(), int(shown.size()));
    QVERIFY(boxes.boxes.isEmpty());
}

void TestFields::paste_data()
{
    addFieldColumn();
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cursorAfter");
    QTest::addColumn<QString>("left");  // after the field is left
    QTest::newRow("into empty field") << "lineEdit_SUP"
                                      << "" << 0 << "2,75"
                                      << "2.75" << 4 << "2.75";
    QTest::newRow("in the middle") << "lineEdit_SUP"
                                   << "15" << 1 << ",2"
                                   << "1.25" << 3 << "1.25";
    QTest::newRow("half") << "lineEdit_SUP"
                          << "" << 0 << "0,5"
                          << "0.5" << 3 << "0.50";
    QTest::newRow("hundredths") << "lineEdit_SUP"
                                << "" << 0 << "0,05"
                                << "0.05" << 4 << "0.05";
    // No group separator is ever read: a grouped number is refused whole.
    QTest::newRow("grouped, comma decimal") << "lineEdit_SUP"
                                            << "" << 0 << "1.234,5"
                                            << "" << 0 << "";
    QTest::newRow("grouped, point decimal") << "lineEdit_SUP"
                                            << "" << 0 << "1,234.5"
                                            << "" << 0 << "";
    QTest::newRow("four decimals, comma") << "lineEdit_ResIN"
                                          << "" << 0 << "0,4550"
                                          << "" << 0 << "";
    QTest::newRow("four decimals, point") << "lineEdit_ResIN"
                                          << "" << 0 << "0.4550"
                                          << "" << 0 << "";
}

// A pasted comma is shown as a point, with the cursor where the paste left it; what the
// validator refuses as typed is refused as pasted.
void TestFields::paste()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, clipboard);
    QFETCH(QString, shown);
    QFETCH(int, cursorAfter);
    QFETCH(QString, left);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    QLineEdit* edit = openField(*w, field);
    typeInto(edit, before);
    edit->setCursorPosition(cursor);
    QApplication::clipboard()->setText(clipboard);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->cursorPosition(), cursorAfter);
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(edit->text(), left);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestFields::confirming_data()
{
    addFieldColumn();
    QTest::addColumn<QTestEventList>("keys");  // after a click into the field
    QTest::addColumn<bool>("confirmed");       // Return, which leaves the focus in the field
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");  // the error box's, if any
    const auto tab = [](const char* typed) { return keys(typed, Qt::Key_Tab); };
    const auto ret = [](const char* typed) { return keys(typed, Qt::Key_Return); };
    // Left with Tab.
    QTest::newRow("surface whole") << "lineEdit_SUP" << tab("5") << false << "5.00" << QString();
    QTest::newRow("surface with comma")
        << "lineEdit_SUP" << tab("0,2") << false << "0.20" << QString();
    QTest::newRow("surface leading point")
        << "lineEdit_SUP" << tab(".5") << false << "0.50" << QString();
    QTest::newRow("surface upper bound")
        << "lineEdit_SUP" << tab("100") << false << "100.00" << QString();
    QTest::newRow("surface zero") << "lineEdit_SUP" << tab("0") << false << "0.00" << QString();
    QTest::newRow("surface too large")
        << "lineEdit_SUP" << tab("150") << false << "" << kRangeSurface;
    QTest::newRow("surface lone point") << "lineEdit_SUP" << tab(".") << false << "" << kNotANumber;
    QTest::newRow("surface lone plus") << "lineEdit_SUP" << tab("+") << false << "" << kNotANumber;
    QTest::newRow("empty") << "lineEdit_SUP" << tab("") << false << "" << QString();
    QTest::newRow("transmittance upper bound")
        << "lineEdit_trasmittanza" << tab("7") << false << "7.00" << QString();
    QTest::newRow("transmittance zero")
        << "lineEdit_trasmittanza" << tab("0") << false << "0.00" << QString();
    QTest::newRow("transmittance too large")
        << "lineEdit_trasmittanza" << tab("7.01") << false << "" << kRangeTransmittance;
    QTest::newRow("resistance in")
        << "lineEdit_ResIN" << tab("0.45") << false << "0.45" << QString();
    QTest::newRow("resistance in too small")
        << "lineEdit_ResIN" << tab("0.07") << false << "" << kRangeResistance;
    QTest::newRow("resistance fin too large")
        << "lineEdit_ResFin" << tab("0.5") << false << "" << kRangeResistance;
    QTest::newRow("resistance fin lone point")
        << "lineEdit_ResFin" << tab(".") << false << "" << kNotANumber;
    // Confirmed with Return or left with Tab: a number is read as typed, with a comma or a point
    // as its decimal separator, under every regional setting the program runs in (the suite runs
    // once per locale).
    QTest::newRow("2,8 Tab") << "lineEdit_trasmittanza" << tab("2,8") << false << "2.80"
                             << QString();
    QTest::newRow("2,8 Return") << "lineEdit_trasmittanza" << ret("2,8") << true << "2.80"
                                << QString();
    QTest::newRow("0,5 Return") << "lineEdit_SUP" << ret("0,5") << true << "0.50" << QString();
    QTest::newRow("0,5 Tab") << "lineEdit_SUP" << tab("0,5") << false << "0.50" << QString();
    QTest::newRow("0,2 Return") << "lineEdit_SUP" << ret("0,2") << true << "0.20" << QString();
    QTest::newRow("0.5 Return") << "lineEdit_SUP" << ret("0.5") << true << "0.50" << QString();
    QTest::newRow("12,25 Tab") << "lineEdit_SUP" << tab("12,25") << false << "12.25" << QString();
    QTest::newRow("7 Return") << "lineEdit_trasmittanza" << ret("7") << true << "7.00" << QString();
    // Typed key by key, a group separator is a second decimal separator and is refused, and so
    // are the digits past the second decimal.
    QTest::newRow("1.234,5 Tab") << "lineEdit_SUP" << tab("1.234,5") << false << "1.23"
                                 << QString();
    QTest::newRow("1,234.5 Tab") << "lineEdit_SUP" << tab("1,234.5") << false << "1.23"
                                 << QString();
    QTest::newRow("0,4550 Tab") << "lineEdit_ResIN" << tab("0,4550") << false << "0.45"
                                << QString();
    // No exponent can be typed: its letter and its sign are refused as typed, the digits kept.
    QTest::newRow("1e1 Tab") << "lineEdit_SUP" << tab("1e1") << false << "11.00" << QString();
    QTest::newRow("1e-1 Tab") << "lineEdit_ResIN" << tab("1e-1") << false << "" << kRangeResistance;
}

// A field confirmed (Return) or left (Tab) is checked: a number in range is written with two
// decimals and Tab takes the focus on; anything else empties the field, shows one box and gives
// the focus back to the field.
void TestFields::confirming()
{
    QFETCH(QString, field);
    QFETCH(QTestEventList, keys);
    QFETCH(bool, confirmed);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    QLineEdit* edit = openField(*w, field);
    clickInto(edit);
    keys.simulate(edit);
    QCOMPARE(edit->text(), shown);
    if (message.isEmpty()) {
        QCOMPARE(boxes.boxes, QList<ShownBox>());
        QCOMPARE(edit->hasFocus(), confirmed);
    } else {
        QCOMPARE(boxes.boxes, QList<ShownBox>{warning("Errore di inserimento", message)});
        QTRY_COMPARE(QApplication::focusWidget(), edit);
    }
}

void TestFields::drop_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QList<ShownBox>>("shownBoxes");
    QTest::addColumn<QString>("result");
    QTest::newRow("out of range")
        << "150"
        << ""
        << QList<ShownBox>{warning("Errore di inserimento", kRangeSurface),
                           warning("Inserimento non valido",
                                   "Mancano dei campi da riempire o delle selezioni da "
                                   "effettuare!")}
        << "";
    QTest::newRow("lone point") << "."
                                << ""
                                << QList<ShownBox>{warning("Errore di inserimento", kNotANumber),
                                                   warning("Inserimento non valido",
                                                           "Mancano dei campi da riempire o "
                                                           "delle selezioni da effettuare!")}
                                << "";
    QTest::newRow("with comma") << "2,5"
                                << "2.50" << QList<ShownBox>() << "3.86";
}

// Text dropped from another program into a field that does not have the focus is checked as
// if the field had been left, so "Calcola" never computes with a value outside the range.
void TestFields::drop()
{
    QFETCH(QString, dropped);
    QFETCH(QString, surface);
    QFETCH(QList<ShownBox>, shownBoxes);
    QFETCH(QString, result);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    Inputs inputs;
    inputs.s.clear();
    inputs.province = QStringLiteral("GG4000");
    enterInputs(*w, inputs);
    clickInto(w->lineEdit_trasmittanza);
    QLineEdit* edit = w->lineEdit_SUP;
    QVERIFY(!edit->hasFocus());

    QMimeData mime;
    mime.setText(dropped);
    const QPoint at = edit->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &move);
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &dropEvent);
    QVERIFY(dropEvent.isAccepted());
    QCOMPARE(edit->text(), surface);

    click(w->pushButton_CALCOLA);
    // The window's factors are rows added to the shipped file: its first result comes after
    // the box that says so.
    if (!result.isEmpty())
        shownBoxes << notShippedBox(dir.file("velbrina.sqlite"));
    QCOMPARE(boxes.boxes, shownBoxes);
    QCOMPARE(w->lineEdit_Risparmio->text(), result);
    QCOMPARE(w->pushButton_SALVA->isEnabled(), !result.isEmpty());
}

// Return reaches the check only when the validator accepts the text; an out-of-range value
// stays as typed, and is refused once the field loses the focus.
void TestFields::returnWithOutOfRangeValue()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    QLineEdit* edit = openField(*w, QStringLiteral("lineEdit_ResIN"));
    typeInto(edit, QStringLiteral("0.5"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->text(), QStringLiteral("0.5"));
    QVERIFY(boxes.boxes.isEmpty());
    typeInto(w->lineEdit_SUP, QStringLiteral("3"));
    QCOMPARE(boxes.boxes, QList<ShownBox>{warning("Errore di inserimento", kRangeResistance)});
    QCOMPARE(edit->text(), QString());
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    typeInto(edit, QStringLiteral("0.2"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->text(), QStringLiteral("0.20"));
    QCOMPARE(boxes.boxes.size(), 1);
}

// Activating another window takes the focus as well, so the surface is checked.
void TestFields::switchingToAnotherProgram()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    typeInto(w->lineEdit_SUP, QStringLiteral("150"));
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes, QList<ShownBox>{warning("Errore di inserimento", kRangeSurface)});
    QCOMPARE(w->lineEdit_SUP->text(), QString());
}

// When the error box opens, the field that takes the focus first is checked too, but its text is
// valid by then, so no second box follows.
void TestFields::noSecondBoxFromAnotherField()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    QLineEdit* transmittance = openField(*w, QStringLiteral("lineEdit_trasmittanza"));
    typeInto(transmittance, QStringLiteral("3"));
    typeInto(w->lineEdit_SUP, QStringLiteral("150"));
    QCOMPARE(transmittance->text(), QStringLiteral("3.00"));
    clickInto(transmittance);
    QCOMPARE(boxes.boxes, QList<ShownBox>{warning("Errore di inserimento", kRangeSurface)});
    QCOMPARE(boxes.boxes.first().focusBefore, QStringLiteral("lineEdit_trasmittanza"));
    QCOMPARE(transmittance->text(), QStringLiteral("3.00"));
    QTRY_COMPARE(QApplication::focusWidget(), w->lineEdit_SUP);
}

void TestFields::leftByAClick_data()
{
    addFieldColumn();
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("clicked");    // the button or check box clicked
    QTest::addColumn<QStringList>("texts");  // the field's texts while the click runs
    QTest::addColumn<QList<ShownBox>>("expectedBoxes");
    QTest::addColumn<QString>("focus");  // the control with the keyboard focus afterwards
    QTest::newRow("Pulisci, valid") << "lineEdit_SUP"
                                    << "5"
                                    << "pushButton_PULISCI" << QStringList{"5.00", ""}
                                    << QList<ShownBox>() << "pushButton_PULISCI";
    QTest::newRow("Pulisci, out of range")
        << "lineEdit_SUP"
        << "150"
        << "pushButton_PULISCI" << QStringList{""}
        << QList<ShownBox>{warning("Errore di inserimento", kRangeSurface)} << "lineEdit_SUP";
    QTest::newRow("check box, valid")
        << "lineEdit_trasmittanza"
        << "3"
        << "checkBox" << QStringList{"3.00", ""} << QList<ShownBox>() << "checkBox";
    QTest::newRow("check box, out of range")
        << "lineEdit_trasmittanza"
        << "9"
        << "checkBox" << QStringList{""}
        << QList<ShownBox>{warning("Errore di inserimento", kRangeTransmittance)} << "checkBox";
}

// A click on a button or the check box first takes the focus from the field, so the field's check
// runs (and shows its box) before the click does what it does: here, with the check box ticked
// before, "Pulisci" and the check box each untick it and empty the field. After a box the focus
// is back in the field it was about, unless the click has closed that field.
void TestFields::leftByAClick()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, clicked);
    QFETCH(QStringList, texts);
    QFETCH(QList<ShownBox>, expectedBoxes);
    QFETCH(QString, focus);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindow();
    click(w->checkBox);
    QLineEdit* edit = w->findChild<QLineEdit*>(field);
    typeInto(edit, typed);
    QCOMPARE(textsWhileClicking(edit, w->findChild<QAbstractButton*>(clicked)), texts);
    QCOMPARE(boxes.boxes, expectedBoxes);
    QCOMPARE(edit->text(), QString());
    QVERIFY(!w->checkBox->isChecked());
    QVERIFY(!w->lineEdit_trasmittanza->isEnabled());
    // Once a box has closed, the window takes the keyboard back a moment later.
    const auto focused = [] {
        const QWidget* widget = QApplication::focusWidget();
        return widget ? widget->objectName() : QString();
    };
    QTRY_COMPARE(focused(), focus);
}

void TestFields::changesInvalidateResult_data()
{
    QTest::addColumn<QTestEventList>("keys");  // with the cursor after the surface's first digit
    QTest::addColumn<bool>("invalidates");
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTestEventList list;
        list.addKeyClick(k, modifiers);
        return list;
    };
    QTest::newRow("typed digit") << key(Qt::Key_5) << true;
    QTest::newRow("backspace") << key(Qt::Key_Backspace) << true;
    QTest::newRow("paste") << key(Qt::Key_V, Qt::ControlModifier) << true;  // "2"
    QTest::newRow("arrow key") << key(Qt::Key_Left) << false;
    QTest::newRow("refused letter") << key(Qt::Key_A) << false;
    QTest::newRow("comma refused by the point there") << key(Qt::Key_Comma) << false;
}

// After a calculation every change of a field's text empties the result; keys that change
// nothing leave it.
void TestFields::changesInvalidateResult()
{
    QFETCH(QTestEventList, keys);
    QFETCH(bool, invalidates);
    WorkDir dir;
    BoxRecorder boxes;
    const auto w = openWindowWithFactors(dir);
    Inputs inputs;
    inputs.province = QStringLiteral("GG4000");
    enterInputs(*w, inputs);
    clickInto(w->lineEdit_SUP);
    click(w->pushButton_CALCOLA);
    QCOMPARE(w->lineEdit_Risparmio->text(), QStringLiteral("1.54"));
    clickInto(w->lineEdit_SUP);
    QLineEdit* edit = w->lineEdit_SUP;
    edit->setCursorPosition(1);
    QApplication::clipboard()->setText(QStringLiteral("2"));
    keys.simulate(edit);
    QCOMPARE(w->lineEdit_Risparmio->text().isEmpty(), invalidates);
    QCOMPARE(w->pushButton_SALVA->isEnabled(), !invalidates);
    QCOMPARE(boxes.boxes, QList<ShownBox>{notShippedBox(dir.file("velbrina.sqlite"))});
}

QTEST_MAIN(TestFields)
#include "tst_fields.moc"
