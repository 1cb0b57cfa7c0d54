// The window as it opens: title, size, widgets, start states, texts, icons and resizing.
#include "boxes.h"
#include "fixture.h"
#include "widget.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <algorithm>

// Builds the window afresh in each test and compares what a user would find in it with fixed
// expectations: the layout row by row, start values, texts, icons, behaviour when resized,
// rendering, and what accessibility reports. Each test creates its WorkDir before its window and
// shares neither with another test, so the tests do not depend on their order. Slots ending in
// _data fill a table, and Qt Test then runs the slot of the same name once per row, reading the
// columns with QFETCH. Some tests only construct the Widget, while those that need a real
// geometry, focus or visible state go through openWindow() or windowWithPlainBoxes().
class TestForm : public QObject
{
    Q_OBJECT

private slots:
    void titleAndSize();
    void rows_data();
    void rows();
    void startStates();
    void texts_data();
    void texts();
    void icons();
    void missingImages();
    void resizing();
    void sameAsPlainBoxes();
    void accessibleNames_data();
    void accessibleNames();
    void everyFieldLabelled();
};

void TestForm::titleAndSize()
{
    WorkDir dir;
    Widget window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Velbrina 2.25"));
    QCOMPARE(window.objectName(), QStringLiteral("Widget"));
    QCOMPARE(window.size(), QSize(610, 564));

    // The same form set up on a plain QWidget keeps the title "Form", so the title checked above
    // is set by Widget itself, while the size of 610 by 564 already comes from the form.
    QWidget bare;
    Ui_Widget form;
    form.setupUi(&bare);
    QCOMPARE(bare.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(bare.size(), QSize(610, 564));
}

// An empty layout name marks a row whose grid cell holds a widget or spacer directly; rows()
// relies on that to tell the two cases apart. The contents are listed from left to right in the
// notation that describe() produces.
void TestForm::rows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("contents");
    // The row number serves both as the grid position to look up and as the tag, so a failure in
    // the fourth row is reported as "row 3".
    const auto row = [](int r, const char* layout, QStringList contents) {
        QTest::addRow("row %d", r) << r << QString::fromLatin1(layout) << contents;
    };
    row(0, "horizontalLayout", {"QLabel:label_Prov", "QLabel:label_Amb"});
    row(1, "horizontalLayout_2", {"QComboBox:comboBox_Prov", "QComboBox:comboBox_Amb"});
    row(2, "horizontalLayout_3", {"QLabel:label_impterm", "QLabel:label_sup"});
    row(3, "horizontalLayout_4", {"QComboBox:comboBox_impterm", "QLineEdit:lineEdit_SUP"});
    row(4, "horizontalLayout_5", {"QLabel:label_ChiuIN", "QLabel:label_ChiuFin"});
    row(5, "horizontalLayout_6", {"QComboBox:comboBox_ChiuIN", "QComboBox:comboBox_ChiuFin"});
    row(6, "horizontalLayout_7", {"QLabel:label_resIN", "QLabel:label_ResFin"});
    row(7, "horizontalLayout_13", {"QLineEdit:lineEdit_ResIN", "QLineEdit:lineEdit_ResFin"});
    row(8, "", {"spacer:589x20"});
    row(9, "horizontalLayout_8", {"QLabel:label_tipoditelaio", "QLabel:label_tipovetro"});
    row(10, "horizontalLayout_9",
        {"QComboBox:comboBox_tipotelaio", "QComboBox:comboBox_tipovetro"});
    row(11, "", {"QLabel:label_trasmInfisso"});
    row(12, "horizontalLayout_10", {"QLineEdit:lineEdit_trasmittanza", "QCheckBox:checkBox"});
    row(13, "", {"spacer:589x20"});
    row(14, "horizontalLayout_11",
        {"QPushButton:pushButton_CALCOLA", "QPushButton:pushButton_PULISCI"});
    row(15, "", {"spacer:589x20"});
    row(16, "", {"QLabel:label_Risparmio"});
    row(17, "horizontalLayout_12",
        {"QLineEdit:lineEdit_Risparmio", "spacer:40x20", "QPushButton:pushButton_SALVA"});
}

namespace {
// Turns a layout item into text that can be compared with the table: "QLabel:label_Prov" for a
// widget, "spacer:40x20" for a spacer. Class and object name are both included, so a widget
// replaced by one of another class fails even when the name is kept.
QString describe(QLayoutItem* item)
{
    if (QWidget* w = item->widget())
        return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':')
               + w->objectName();
    if (QSpacerItem* s = item->spacerItem()) {
        // The policy is added to the text only when it is not the expected one: a spacer of 589 by
        // 20 that does not expand horizontally becomes "spacer:589x20 (wrong policy)", matches no
        // table entry, and shows the reason in the failure message.
        const bool policy = s->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding
                            && s->sizePolicy().verticalPolicy() == QSizePolicy::Minimum;
        return QStringLiteral("spacer:%1x%2%3")
            .arg(s->sizeHint().width())
            .arg(s->sizeHint().height())
            .arg(policy ? "" : " (wrong policy)");
    }
    // Whatever is neither widget nor spacer is taken to be a nested layout; an item of none of the
    // three kinds would dereference a null pointer here.
    return QStringLiteral("layout:") + item->layout()->objectName();
}
}  // namespace

// The grid has one column and eighteen rows, each holding its layout, widget or spacer.
void TestForm::rows()
{
    QFETCH(int, row);
    QFETCH(QString, layout);
    QFETCH(QStringList, contents);
    WorkDir dir;
    Widget window;
    QCOMPARE(window.gridLayout->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(window.gridLayout->rowCount(), 18);
    QCOMPARE(window.gridLayout->columnCount(), 1);
    // The position lookup returns null for an empty cell, so the item has to be verified before it
    // is used.
    QLayoutItem* item = window.gridLayout->itemAtPosition(row, 0);
    QVERIFY(item);
    QStringList found;
    if (QLayout* inner = item->layout()) {
        QCOMPARE(inner->objectName(), layout);
        for (int i = 0; i < inner->count(); ++i)
            found << describe(inner->itemAt(i));
    } else {
        // Without an inner layout the table must not name one; otherwise a row that lost its
        // layout could still pass on its contents alone.
        QVERIFY(layout.isEmpty());
        found << describe(item);
    }
    QCOMPARE(found, contents);
}

// Every named widget not in the disabled list must be enabled, so a widget added to the form is
// covered here without changing the test, and one that starts disabled has to be entered in the
// list.
void TestForm::startStates()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto window = openWindow();
    const QStringList disabled{"lineEdit_ResIN", "lineEdit_ResFin", "lineEdit_trasmittanza",
                               "lineEdit_Risparmio", "pushButton_SALVA"};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // The search is recursive and also returns children that Qt creates inside its own
        // widgets. These have no name or one beginning with "qt_", and the window's rules do not
        // apply to them.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QCOMPARE(w->isEnabled(), !disabled.contains(w->objectName()));
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            QVERIFY(!edit->isReadOnly());
            QCOMPARE(edit->text(), QString());
        }
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            QVERIFY(!box->isEditable());
            QCOMPARE(box->currentText(), QStringLiteral("Seleziona"));
        }
        const QSizePolicy policy = w->sizePolicy();
        QCOMPARE(policy.horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(policy.verticalPolicy(), QSizePolicy::Fixed);
    }
    QVERIFY(!window->checkBox->isChecked());
    // The boxes are not editable, so the "Seleziona" found above is an item of the list and is
    // included in both counts: 108 means 107 further entries.
    QCOMPARE(window->comboBox_Prov->count(), 108);
    QCOMPARE(window->comboBox_tipotelaio->count(), 6);
    QCOMPARE(boxes.boxes, QList<ShownBox>());
}

void TestForm::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("label_Prov") << "label_Prov"
                                << "Inserisci la sigla della provincia:";
    QTest::newRow("label_Amb") << "label_Amb"
                               << "Inserisci l'ambiente di confine:";
    QTest::newRow("label_impterm") << "label_impterm"
                                   << "Inserisci l'impianto termico esistente:";
    QTest::newRow("label_sup") << "label_sup"
                               << "Inserisci la superficie [m\u00b2] della chiusura oscurante:";
    QTest::newRow("label_ChiuIN") << "label_ChiuIN"
                                  << "Inserisci il tipo di chiusura oscurante iniziale:";
    QTest::newRow("label_ChiuFin") << "label_ChiuFin"
                                   << "Inserisci il tipo di chiusura oscurante finale:";
    QTest::newRow("label_resIN") << "label_resIN"
                                 << "Resistenza termica supplementare iniziale [m\u00b2 K /W]:";
    QTest::newRow("label_ResFin") << "label_ResFin"
                                  << "Resistenza termica supplementare finale [m\u00b2 K /W]:";
    QTest::newRow("label_tipoditelaio") << "label_tipoditelaio"
                                        << "Inserisci il tipo di telaio dell'infisso:";
    QTest::newRow("label_tipovetro") << "label_tipovetro"
                                     << "Inserisci il tipo di vetro dell'infisso:";
    QTest::newRow("label_trasmInfisso") << "label_trasmInfisso"
                                        << "Trasmittanza solo infisso [W/m\u00b2 K]:";
    QTest::newRow("checkBox") << "checkBox"
                              << "Abilita inserimento manuale trasmittanza";
    QTest::newRow("pushButton_CALCOLA") << "pushButton_CALCOLA"
                                        << "Calcola";
    QTest::newRow("pushButton_PULISCI") << "pushButton_PULISCI"
                                        << "Pulisci";
    QTest::newRow("label_Risparmio") << "label_Risparmio"
                                     << "Risparmio di energia primaria non rinnovabile [kWh/anno]";
    QTest::newRow("pushButton_SALVA") << "pushButton_SALVA"
                                      << "Salva";
}

// The text is read through the property system because labels, the check box and the buttons share
// no base class with a text() method; an unknown property would give an empty string and fail the
// comparison.
void TestForm::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    WorkDir dir;
    Widget window;
    QObject* object = window.findChild<QObject*>(name);
    QVERIFY(object);
    QCOMPARE(object->property("text").toString(), text);
}

void TestForm::icons()
{
    WorkDir dir;
    // The images must be in place before the window is constructed; missingImages() leaves this
    // call out and gets buttons with empty pixmaps.
    dir.copyImages();
    Widget window;
    QVERIFY(!window.windowIcon().isNull());
    // Asking for a pixmap makes the icon load its image, which shows more than that an icon was
    // set. The button's name is printed on failure because the loop does not otherwise tell which
    // one failed.
    for (QPushButton* button :
         {window.pushButton_CALCOLA, window.pushButton_PULISCI, window.pushButton_SALVA})
        QVERIFY2(!button->icon().pixmap(32).isNull(), qPrintable(button->objectName()));
}

// The counterpart of icons(): without images the window must still open, keep its button texts and
// show no message box.
void TestForm::missingImages()
{
    WorkDir dir;
    BoxRecorder boxes;
    const auto window = openWindow();
    QVERIFY(window->isVisible());
    for (QPushButton* button :
         {window->pushButton_CALCOLA, window->pushButton_PULISCI, window->pushButton_SALVA})
        QVERIFY(button->icon().pixmap(32).isNull());
    QCOMPARE(window->pushButton_CALCOLA->text(), QStringLiteral("Calcola"));
    QVERIFY(boxes.boxes.isEmpty());
}

// Widening the window widens every field; making it taller leaves their heights alone.
void TestForm::resizing()
{
    WorkDir dir;
    const auto window = openWindow();
    // One widget of each kind used in the rows: label, combo box, line edit, check box and button.
    // The order matters, since before[1] below is the start size of comboBox_Prov.
    const QList<QWidget*> widgets{window->label_Prov, window->comboBox_Prov, window->lineEdit_SUP,
                                  window->checkBox, window->pushButton_CALCOLA};
    QList<QSize> before;
    for (QWidget* w : widgets)
        before << w->size();
    window->resize(window->width() + 300, window->height() + 300);
    // The layout may follow the resize only after events are processed, so the test waits for one
    // box to grow before it compares the others.
    QTRY_VERIFY(window->comboBox_Prov->width() > before[1].width());
    for (int i = 0; i < widgets.size(); ++i) {
        QVERIFY2(widgets[i]->width() > before[i].width(), qPrintable(widgets[i]->objectName()));
        QCOMPARE(widgets[i]->height(), before[i].height());
    }
}

namespace {

// The window's picklist boxes replaced, before it is shown, by plain QComboBoxes holding the same
// items: the window as it is when every box measures its items for its size.
std::unique_ptr<Widget> windowWithPlainBoxes()
{
    auto window = std::make_unique<Widget>();
    // The list of boxes is complete before the loop begins, so the plain boxes added to the window
    // on the way are not visited themselves.
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        auto* plain = new QComboBox(box->parentWidget());
        plain->setObjectName(box->objectName());
        for (int i = 0; i < box->count(); ++i)
            plain->addItem(box->itemText(i));
        // The index can be set only once the items are there; on an empty box it would have no
        // effect.
        plain->setCurrentIndex(box->currentIndex());
        plain->setSizePolicy(box->sizePolicy());
        // A layout's indexOf() finds only its direct items, so each layout is tried until the one
        // holding the box turns up.
        for (QLayout* layout : window->findChildren<QLayout*>()) {
            if (layout->indexOf(box) >= 0) {
                // replaceWidget() hands back the layout item that held the old box, and the caller
                // owns it. Deleting it frees the item only; the box remains a child of the window.
                delete layout->replaceWidget(box, plain);
                break;
            }
        }
        box->hide();  // the window's handlers still know it
    }
    window->show();
    window->activateWindow();
    // QVERIFY cannot be used here because it returns without a value, so a failed activation is
    // only logged.
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window with plain boxes did not become active");
    return window;
}

// Only one of the two windows can be active at a time, so a focus frame or text cursor would make
// otherwise equal images differ. Focus is removed and pending events are processed before the
// picture is taken.
QImage unfocusedImage(QWidget* window)
{
    if (QWidget* focused = window->focusWidget())
        focused->clearFocus();
    QCoreApplication::processEvents();
    return window->grab().toImage();
}

// In the window with plain boxes each name belongs to two combo boxes, the hidden original and its
// replacement, so a search by name alone could return the wrong one. The result is null when none
// is visible.
QComboBox* visibleBox(QWidget* window, const QString& name)
{
    for (QComboBox* box : window->findChildren<QComboBox*>(name))
        if (box->isVisible())
            return box;
    return nullptr;
}

}  // namespace

// The boxes do not measure their items to lay out the window; the window must be what it is
// when they do: the same size, every box in the same place, the same pixels, closed and with
// the list of the longest item open.
void TestForm::sameAsPlainBoxes()
{
    WorkDir dir;
    const auto window = openWindow();
    const auto plain = windowWithPlainBoxes();
    QCOMPARE(window->size(), plain->size());
    QString longestList;
    int longest = 0;
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        QComboBox* other = visibleBox(plain.get(), box->objectName());
        QVERIFY(other);
        QCOMPARE(box->geometry(), other->geometry());
        for (int i = 0; i < box->count(); ++i) {
            const int width = box->fontMetrics().horizontalAdvance(box->itemText(i));
            // The maximum runs over the items of all boxes together, so a single list is chosen,
            // and on equal widths the first one found stays.
            if (width > longest) {
                longest = width;
                longestList = box->objectName();
            }
        }
    }
    QCOMPARE(unfocusedImage(window.get()), unfocusedImage(plain.get()));

    QList<QImage> open;
    for (QWidget* w : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(plain.get())}) {
        QComboBox* box = visibleBox(w, longestList);
        box->showPopup();
        QWidget* popup = box->view()->window();
        // The popup is a window of its own and has to be on screen before its width and pixels
        // mean anything.
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QVERIFY2(popup->width() >= longest, qPrintable(longestList));
        open << popup->grab().toImage();
        // Each list is closed before the other window's is opened, so the two popups are never
        // open together.
        box->hidePopup();
    }
    // Sizes are compared first so that a popup of another width is reported as such, not merely as
    // a different image.
    QCOMPARE(open[0].size(), open[1].size());
    QCOMPARE(open[0], open[1]);
}

void TestForm::accessibleNames_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    const char* const rows[][2] = {
        {"label_Prov", "comboBox_Prov"},
        {"label_Amb", "comboBox_Amb"},
        {"label_impterm", "comboBox_impterm"},
        {"label_sup", "lineEdit_SUP"},
        {"label_ChiuIN", "comboBox_ChiuIN"},
        {"label_ChiuFin", "comboBox_ChiuFin"},
        {"label_resIN", "lineEdit_ResIN"},
        {"label_ResFin", "lineEdit_ResFin"},
        {"label_tipoditelaio", "comboBox_tipotelaio"},
        {"label_tipovetro", "comboBox_tipovetro"},
        {"label_trasmInfisso", "lineEdit_trasmittanza"},
        {"label_Risparmio", "lineEdit_Risparmio"},
    };
    // The field name is the row's tag, which is possible because no field appears twice.
    for (const auto& [label, field] : rows)
        QTest::newRow(field) << label << field;
}

// What a screen reader is told about each field: the label of its row, without the colon, as
// its name, and that label as the one it is labelled by. A combo box on Linux takes its current
// item as name in Qt's accessibility, and the label reaches the reader through the relation;
// Windows reads the accessible name. The labels' visible texts are those of texts().
void TestForm::accessibleNames()
{
    QFETCH(QString, label);
    QFETCH(QString, field);
    WorkDir dir;
    const auto window = openWindow();
    auto* shown = window->findChild<QLabel*>(label);
    auto* widget = window->findChild<QWidget*>(field);
    QVERIFY(shown && widget);
    QString name = shown->text();
    // Only a final colon is dropped: "Inserisci il tipo di vetro dell'infisso:" loses it, while
    // the text of label_Risparmio ends in "[kWh/anno]" and is used whole.
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    QVERIFY(!name.isEmpty());

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(widget->accessibleName(), name);
    if (qobject_cast<QLineEdit*>(widget))
        QCOMPARE(accessible->text(QAccessible::Name), name);
    else
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("Seleziona"));
    const auto labels = accessible->relations(QAccessible::Label);
    // Exactly one label may be related to the field; with none, the first() calls below would have
    // nothing to read.
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->object(), shown);
    // The label's own accessible name keeps the colon, unlike the field's name checked above.
    QCOMPARE(labels.first().first->text(QAccessible::Name), shown->text());
}

// No field of the window is left without a label to name it.
void TestForm::everyFieldLabelled()
{
    WorkDir dir;
    Widget window;
    QStringList unlabelled;
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w))
            continue;
        // A label counts for a field only when the field is set as its buddy; standing next to it
        // in the layout is not enough.
        if (std::none_of(labels.begin(), labels.end(), [w](QLabel* l) { return l->buddy() == w; }))
            unlabelled << w->objectName();
    }
    QCOMPARE(unlabelled, QStringList());
}

// Generates main() with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
