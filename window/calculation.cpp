// "Calcola": the yearly saving from the fields and three factors of the reference database, and
// the result emptied again by every change of an input.
#include "widget.h"

#include "numbertext.h"
#include "saving.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The first value of the first row that `statement` gives for `key`, as a number.
std::optional<double> lookUpFactor(const DbConnection& connection, const char* statement,
                                   const QString& key)
{
    QVariant value;
    connection.firstValue(statement, key, value);
    return valueNumber(value);
}

std::optional<double> fieldNumber(const QLineEdit* field)
{
    return velbrina::decimalInput(field->text().toStdString());
}

}  // namespace

// Every change of an input empties the result and disables "Salva"; only Calcola fills them.
void Widget::invalidate_result()
{
    lineEdit_Risparmio->clear();
    pushButton_SALVA->setEnabled(false);
}

void Widget::Calcola()
{
    if (comboBox_Prov->currentText() == kNothingChosen
        || comboBox_Amb->currentText() == kNothingChosen || lineEdit_SUP->text().isEmpty()
        || lineEdit_ResIN->text().isEmpty() || lineEdit_ResFin->text().isEmpty()
        || lineEdit_trasmittanza->text().isEmpty()
        || comboBox_impterm->currentText() == kNothingChosen) {
        QMessageBox::warning(this, QStringLiteral("Inserimento non valido"),
                             QStringLiteral("Mancano dei campi da riempire o delle selezioni da "
                                            "effettuare!"));
        return;
    }

    const std::optional<double> resistanceIn = fieldNumber(lineEdit_ResIN);
    const std::optional<double> resistanceFin = fieldNumber(lineEdit_ResFin);
    const std::optional<double> transmittance = fieldNumber(lineEdit_trasmittanza);
    const std::optional<double> surface = fieldNumber(lineEdit_SUP);
    if (!resistanceIn || !resistanceFin || !transmittance || !surface) {
        QMessageBox::warning(this, QStringLiteral("Errore di inserimento"),
                             QStringLiteral("Assicurati di aver inserito solo valori numerici."));
        return;
    }

    if (*resistanceIn >= *resistanceFin) {
        QMessageBox::warning(this, QStringLiteral("Inserimento non valido"),
                             QStringLiteral("Non viene conseguito un risparmio energetico! Scegli "
                                            "la chiusura oscurante iniziale e finale"));
        return;
    }

    // A transmittance of zero gives no result; the database is not even opened.
    if (velbrina::transmittanceUnusable(*transmittance))
        return;

    const QString province = comboBox_Prov->currentText();
    const QString boundary = comboBox_Amb->currentText();
    const QString system = comboBox_impterm->currentText();
    std::optional<double> degreeDays, coefficient, factor;
    {
        const std::optional<DbConnection> connection = get_db_connection();
        if (!connection)
            return;
        degreeDays = lookUpFactor(
            *connection, "SELECT GradiGiorno FROM Provincie WHERE [Provincia] = ?", province);
        if (degreeDays)
            coefficient = lookUpFactor(*connection,
                                       "SELECT Coeff FROM Ambiente WHERE [Confine] = ?", boundary);
        if (coefficient)
            factor = lookUpFactor(
                *connection, "SELECT Rendim FROM TabellaRend WHERE [Impianto termico] = ?", system);
    }
    if (!factor)
        return;

    const std::optional<double> saving =
        velbrina::netSaving({*transmittance, *resistanceIn, *resistanceFin, *surface, *degreeDays,
                             *coefficient, *factor});
    if (!saving)
        return;
    lineEdit_Risparmio->setText(QString::fromStdString(velbrina::numberText(*saving)));
    pushButton_SALVA->setEnabled(true);
}
