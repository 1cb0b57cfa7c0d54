#include "boxes.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <QtTest/QTest>

char* toString(const ShownBox& box)
{
    const QString s =
        QStringLiteral("{icon %1, \"%2\", \"%3\"}").arg(int(box.icon)).arg(box.title, box.text);
    return QTest::toString(s);
}

BoxRecorder::BoxRecorder() { qApp->installEventFilter(this); }

BoxRecorder::~BoxRecorder() { qApp->removeEventFilter(this); }

QList<ShownBox> BoxRecorder::take()
{
    QList<ShownBox> result;
    result.swap(boxes);
    return result;
}

bool BoxRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            QWidget* focus = QApplication::focusWidget();
            boxes.append({box->icon(), box->windowTitle(), box->text(),
                          focus ? focus->objectName() : QString()});
            QPointer<QMessageBox> guarded(box);
            QTimer::singleShot(0, box, [this, guarded] {
                if (guarded)
                    closeWhenActive(guarded, 0);
            });
        } else if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
            QPointer<QFileDialog> guarded(dialog);
            QTimer::singleShot(0, dialog, [this, guarded] {
                if (!guarded)
                    return;
                if (fileDialog)
                    fileDialog(guarded);
                else
                    guarded->reject();
            });
            // A dialog that the test failed to close would stop the test for good.
            QTimer::singleShot(10000, dialog, [guarded] {
                if (guarded && guarded->isVisible()) {
                    qWarning("the file dialog was still open after 10 s; cancelling it");
                    guarded->reject();
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

// Waits until the box has become the active window (so that the focus has moved to it, as it
// does for a user), then presses its OK button.
void BoxRecorder::closeWhenActive(QMessageBox* box, int attempts)
{
    if (!box->isActiveWindow() && attempts < 200) {
        QPointer<QMessageBox> guarded(box);
        QTimer::singleShot(5, box, [this, guarded, attempts] {
            if (guarded)
                closeWhenActive(guarded, attempts + 1);
        });
        return;
    }
    if (whileOpen)
        whileOpen(box);
    QWidget* parent = box->parentWidget();
    // OK for the program's boxes; Yes for a question (the file dialog's "replace it?").
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else if (QAbstractButton* yes = box->button(QMessageBox::Yes))
        yes->click();
    else
        box->done(0);
    // Hand the keyboard back to the window below, as the window manager of a desktop does.
    if (parent && parent->isVisible())
        parent->window()->activateWindow();
}

ShownBox warning(const QString& title, const QString& text)
{
    return {QMessageBox::Warning, title, text, {}};
}

ShownBox critical(const QString& title, const QString& text)
{
    return {QMessageBox::Critical, title, text, {}};
}

ShownBox information(const QString& title, const QString& text)
{
    return {QMessageBox::Information, title, text, {}};
}
