// Records every modal message box the program opens and closes it with OK, so that tests can
// assert the boxes' icons, titles, texts, number and order. File dialogs are handed to a
// callback (by default they are cancelled).
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

class QFileDialog;

struct ShownBox {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    // The widget that had the keyboard focus just before the box opened.
    QString focusBefore;

    bool operator==(const ShownBox& other) const
    {
        return icon == other.icon && title == other.title && text == other.text;
    }
};

char* toString(const ShownBox& box);

class BoxRecorder : public QObject
{
public:
    BoxRecorder();
    ~BoxRecorder() override;

    QList<ShownBox> boxes;
    // Called with each file dialog once it is shown; it must accept or reject the dialog.
    std::function<void(QFileDialog*)> fileDialog;
    // Called while a message box is open, before it is closed.
    std::function<void(QMessageBox*)> whileOpen;

    QList<ShownBox> take();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeWhenActive(QMessageBox* box, int attempts);
};

ShownBox warning(const QString& title, const QString& text);
ShownBox critical(const QString& title, const QString& text);
ShownBox information(const QString& title, const QString& text);
