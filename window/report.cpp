// "Salva": the declaration written to a text file chosen by the user.
#include "widget.h"

#include "report.h"
#include "savefile.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

velbrina::CalendarDate today()
{
    // Read once, so that year, month and day belong to the same day even around midnight.
    const QDate date = QDate::currentDate();
    return {date.year(), date.month(), date.day()};
}

}  // namespace

void Widget::Salva()
{
    // Filled by position, and every value is a string, so two swapped lines would compile and put
    // values under the wrong heading. Keep the order of the members of ReportFields.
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
    // Built before the dialog opens, so the file holds the fields as they were when saving began.
    // toStdString() gives UTF-8, and the bytes are passed on unchanged.
    const QByteArray content = QByteArray::fromStdString(velbrina::reportText(fields, today()));

    // For the province Roma the name is Chiusura_Roma_ and the date as year-month-day, so the
    // files of one province sort by date.
    const QString proposed = QDir::homePath() + QStringLiteral("/Documents/Chiusura_")
                             + comboBox_Prov->currentText() + QLatin1Char('_')
                             + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".txt");
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Salva il file"), proposed, QStringLiteral("File di testo (*.txt)"));
    // An empty path means the user cancelled, which needs no message.
    if (path.isEmpty())
        return;

    // A value here is the description of a failure; nothing means the text was written.
    if (const std::optional<QString> error = saveTextFile(path, content)) {
        QMessageBox::critical(this, QStringLiteral("Errore"),
                              QStringLiteral("Si è verificato un errore durante il salvataggio "
                                             "del file:\n")
                                  + *error);
        return;
    }
    // The file is written where the dialog said; the box shows the path as the platform writes it.
    QMessageBox::information(this, QStringLiteral("File salvato"),
                             QStringLiteral("Testo salvato correttamente in:\n")
                                 + QDir::toNativeSeparators(path));
}
