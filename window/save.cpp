// "Salva": the declaration written to a text file chosen by the user.
#include "widget.h"

#include "report.h"
#include "savefile.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace {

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

    const QString home = QDir::homePath();
    const QString name = QStringLiteral("Chiusura_") + comboBox_Prov->currentText()
                         + QLatin1Char('_') + QDate::currentDate().toString(Qt::ISODate)
                         + QStringLiteral(".txt");
    // Proposed in the home folder's Documents. Where there is no such folder (an Italian desktop
    // has "Documenti"), the dialog starts in the home folder with the same name, where the user
    // may write and will look, rather than in the working folder, which is the program's own.
    const QString documents = home + QStringLiteral("/Documents");
    const QString proposed =
        (QFileInfo(documents).isDir() ? documents : home) + QLatin1Char('/') + name;
    QFileDialog dialog(this, QStringLiteral("Salva il file"), proposed,
                       QStringLiteral("File di testo (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets ".txt" from the dialog itself, before it asks
    // whether to replace a file of that name, so that its question names the file written.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return;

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
