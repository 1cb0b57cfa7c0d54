// "Salva": the declaration written to a text file chosen by the user.
#include "widget.h"

#include "report.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>

namespace {

// Writes all of `content`. The file is unbuffered: a buffered file reports success for a short
// write that happens when it is flushed on close (a full disk, a file size limit), and the
// declaration would be cut short without a word. Each short write is followed by another for
// the rest, which reports the platform's error.
bool writeAll(QFileDevice& file, const QByteArray& content)
{
    qint64 written = 0;
    while (written < content.size()) {
        const qint64 n = file.write(content.constData() + written, content.size() - written);
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// Writes `content` to `path` in text mode. A regular file is replaced only once the new content
// is complete, so a failed save leaves an existing declaration as it was; an existing target that
// is not a regular file (a device, a pipe) is written directly and never replaced. Returns the
// platform's description of a failure, or nothing.
std::optional<QString> writeTextFile(const QString& path, const QByteArray& content)
{
    constexpr QIODevice::OpenMode mode =
        QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered;
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile file(path);
        if (!file.open(mode | QIODevice::Truncate) || !writeAll(file, content))
            return file.errorString();
        file.close();
        if (file.error() != QFileDevice::NoError)
            return file.errorString();
        return std::nullopt;
    }
    QSaveFile file(path);
    // Where no temporary file can be made beside the target, write the target itself.
    file.setDirectWriteFallback(true);
    if (!file.open(mode))
        return file.errorString();
    if (!writeAll(file, content)) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

velbrina::CalendarDate today()
{
    const QDate date = QDate::currentDate();
    return {date.year(), date.month(), date.day()};
}

}  // namespace

void Widget::Salva()
{
    const velbrina::ReportFields fields{
        comboBox_Prov->currentText().toStdString(),
        comboBox_impterm->currentText().toStdString(),
        lineEdit_SUP->text().toStdString(),
        lineEdit_trasmittanza->text().toStdString(),
        comboBox_Amb->currentText().toStdString(),
        comboBox_ChiuIN->currentText().toStdString(),
        comboBox_ChiuFin->currentText().toStdString(),
        lineEdit_ResIN->text().toStdString(),
        lineEdit_ResFin->text().toStdString(),
        lineEdit_Risparmio->text().toStdString(),
    };
    const QByteArray content = QByteArray::fromStdString(velbrina::reportText(fields, today()));

    const QString proposed = QDir::homePath() + QStringLiteral("/Documents/Chiusura_")
                             + comboBox_Prov->currentText() + QLatin1Char('_')
                             + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".txt");
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Salva il file"), proposed, QStringLiteral("File di testo (*.txt)"));
    if (path.isEmpty())
        return;

    if (const std::optional<QString> error = writeTextFile(path, content)) {
        QMessageBox::critical(this, QStringLiteral("Errore"),
                              QStringLiteral("Si è verificato un errore durante il salvataggio "
                                             "del file:\n")
                                  + *error);
        return;
    }
    QMessageBox::information(this, QStringLiteral("File salvato"),
                             QStringLiteral("Testo salvato correttamente in:\n") + path);
}
