// The four numeric fields: validators, the comma key, the final check and its error box.
#include "widget.h"

#include "decimalvalidator.h"
#include "fieldcheck.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QSignalBlocker>

namespace {

// The values index kFields, so their order must follow the order of its rows: Trasm is 2, and
// kFields[2] is the row of lineEdit_trasmittanza.
enum FieldId { ResIN, ResFIN, Trasm, Sup };

// The ranges of what the user types, bounds included. They are the window's own, kept apart from
// the ranges of the values read from the database (assets/reference-data/ranges.csv): a typed
// transmittance of 0 passes, as the form prescribes, while no window of the reference tables
// has one below 0.7.
// The range messages are written with the bounds of their field.
const Widget::NumericField kFields[] = {
    {&Ui_Widget::lineEdit_ResIN, 0.08, 0.455, "Il valore deve essere tra %1 e %2.",
     &Widget::show_errorRESIN},
    {&Ui_Widget::lineEdit_ResFin, 0.08, 0.455, "Il valore deve essere tra %1 e %2.",
     &Widget::show_errorRESFIN},
    {&Ui_Widget::lineEdit_trasmittanza, 0.0, 7.0, "Il valore deve essere tra %1 e %2",
     &Widget::show_errorTRASM},
    {&Ui_Widget::lineEdit_SUP, 0.0, 100.0, "Il valore deve essere compreso tra %1 e %2",
     &Widget::show_errorSUP},
};

// A bound as the range messages write it: its shortest decimal form, with a point ("0.08", "7").
QString boundText(double bound)
{
    return QString::number(bound, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

void Widget::createValidators()
{
    // A line edit does not own its validator; the widget, passed as parent, deletes it.
    for (const NumericField& field : kFields) {
        (this->*field.edit)->setValidator(new DecimalValidator(field.bottom, field.top, this));
    }
}

const Widget::NumericField* Widget::numericFieldOf(const QObject* object) const
{
    // Each member pointer is resolved against this widget and compared by address, so a watched
    // object outside the table gives null and eventFilter leaves its events alone.
    for (const NumericField& field : kFields)
        if (this->*field.edit == object)
            return &field;
    return nullptr;
}

bool Widget::eventFilter(QObject* watched, QEvent* event)
{
    const NumericField* field = numericFieldOf(watched);
    if (field) {
        QLineEdit* edit = this->*field->edit;
        // The key press is swallowed, otherwise the comma would be typed after the point. insert()
        // changes even a read-only field, hence the test before it.
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->text() == QLatin1String(",")) {
            // The decimal separator is always a point; the insertion goes through the validator.
            if (!edit->isReadOnly())
                edit->insert(QStringLiteral("."));
            return true;
        }
        // Focus loss is checked but not consumed, so the edit still handles the event itself.
        if (event->type() == QEvent::FocusOut)
            checkInput(*field);
        // Calling event() directly bypasses the event filters, so the drop does not come back into
        // this method.
        if (event->type() == QEvent::Drop) {
            // Text dropped from elsewhere arrives without the focus, so no focus loss would
            // check it: the field takes the drop first, then it is checked at once.
            static_cast<QObject*>(edit)->event(event);
            checkInput(*field);
            // The edit has already taken the drop; passing the event on would insert the text
            // twice.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Widget::replaceCommas(const NumericField& field, const QString& text)
{
    // Done before the comma test, so that a change without a comma drops the old result too.
    invalidate_result();
    if (!text.contains(QLatin1Char(',')))
        return;
    QLineEdit* edit = this->*field.edit;
    // setText() moves the cursor to the end, so its place is saved first. A comma becomes exactly
    // one point, so the index still fits: "1,5" with the cursor at 2 becomes "1.5" with the cursor
    // at 2.
    const int cursor = edit->cursorPosition();
    QString points = text;
    points.replace(QLatin1Char(','), QLatin1Char('.'));
    {
        // Keeps the edit from announcing the rewritten text as one more change.
        const QSignalBlocker blocker(edit);
        edit->setText(points);
    }
    edit->setCursorPosition(points.size() < text.size() ? int(points.size()) : cursor);
}

void Widget::checkInput(const NumericField& field)
{
    QLineEdit* edit = this->*field.edit;
    const velbrina::FieldCheck check =
        velbrina::checkFieldText(edit->text().toStdString(), field.bottom, field.top);
    switch (check.outcome) {
    case velbrina::FieldCheck::Empty:
        return;
    case velbrina::FieldCheck::NotANumber:
        (this->*field.showError)(QStringLiteral("Inserisci solo numeri decimali."));
        return;
    case velbrina::FieldCheck::OutOfRange:
        (this->*field.showError)(QString::fromUtf8(field.rangeMessage)
                                     .arg(boundText(field.bottom), boundText(field.top)));
        return;
    case velbrina::FieldCheck::Accepted:
        edit->setText(QString::fromStdString(check.text));
        return;
    }
}

void Widget::showError(const NumericField& field, const QString& message)
{
    QLineEdit* edit = this->*field.edit;
    // Cleared before the box opens: the box runs its own event loop, and a check made meanwhile
    // must not find the refused text again.
    edit->clear();
    QMessageBox::warning(this, QStringLiteral("Errore di inserimento"), message);
    edit->setFocus();
}

// clang-format off
void Widget::replace_commas_in_textRESIN(const QString& text) { replaceCommas(kFields[ResIN], text); }
// Each wrapper must use the index of its own field. The show_error ones are also reached through
// kFields, from checkInput.
void Widget::check_inputRESIN() { checkInput(kFields[ResIN]); }
void Widget::show_errorRESIN(const QString& message) { showError(kFields[ResIN], message); }
void Widget::replace_commas_in_textRESFIN(const QString& text) { replaceCommas(kFields[ResFIN], text); }
void Widget::check_inputRESFIN() { checkInput(kFields[ResFIN]); }
void Widget::show_errorRESFIN(const QString& message) { showError(kFields[ResFIN], message); }
void Widget::replace_commas_in_textTRASM(const QString& text) { replaceCommas(kFields[Trasm], text); }
void Widget::check_inputTRASM() { checkInput(kFields[Trasm]); }
void Widget::show_errorTRASM(const QString& message) { showError(kFields[Trasm], message); }
void Widget::replace_commas_in_textSUP(const QString& text) { replaceCommas(kFields[Sup], text); }
void Widget::check_inputSUP() { checkInput(kFields[Sup]); }
void Widget::show_errorSUP(const QString& message) { showError(kFields[Sup], message); }
// clang-format on
