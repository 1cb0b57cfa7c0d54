// "Calcola": the yearly saving from the fields and three factors of the reference database, and
// the result emptied again by every change of an input.
#include "widget.h"

#include "numbertext.h"
#include "saving.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The three factors of the calculation, looked up in this order, and the first line of the box
// shown when one is out of its range.
const struct {
    ValueLookup lookup;
    const char* failureLine;
} kFactors[] = {
    {{"SELECT GradiGiorno FROM Provincie WHERE [Provincia] = ?", "Provincie", "[Provincia]",
      "GradiGiorno", &velbrina::kDegreeDaysRange},
     "Errore durante la lettura dei gradi giorno:"},
    {{"SELECT Coeff FROM Ambiente WHERE [Confine] = ?", "Ambiente", "[Confine]", "Coeff",
      &velbrina::kBoundaryRange},
     "Errore durante la lettura del coefficiente dell\u2019ambiente di confine:"},
    {{"SELECT Rendim FROM TabellaRend WHERE [Impianto termico] = ?", "TabellaRend",
      "[Impianto termico]", "Rendim", &velbrina::kSystemFactorRange},
     "Errore durante la lettura del fattore dell\u2019impianto termico:"},
};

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

    // A factor that is missing, NULL, no number or not read stops the calculation without a
    // word; one out of its range stops it with its box, shown once the connection is closed.
    const QString keys[] = {comboBox_Prov->currentText(), comboBox_Amb->currentText(),
                            comboBox_impterm->currentText()};
    double factors[3];
    int found = 0;
    std::optional<QString> refused;
    const char* failureLine = nullptr;
    {
        const std::optional<DbConnection> connection = get_db_connection();
        if (!connection)
            return;
        for (; found < 3; ++found) {
            const LookedUp read = lookUp(*connection, kFactors[found].lookup, keys[found]);
            const std::optional<double> number = valueNumber(read.value);
            if (read.refused) {
                refused = read.refused;
                failureLine = kFactors[found].failureLine;
            }
            if (read.refused || read.engineError || !number)
                break;
            factors[found] = *number;
        }
    }
    if (refused) {
        showFailedRead(QString::fromUtf8(failureLine), *refused);
        return;
    }
    if (found < 3)
        return;

    const std::optional<double> saving =
        velbrina::netSaving({*transmittance, *resistanceIn, *resistanceFin, *surface, factors[0],
                             factors[1], factors[2]});
    if (!saving)
        return;
    // A result from a database that is not the shipped one comes after a box that says so, once a
    // run: a signer must know that its values may not be those the program's sources cite. An
    // office's own or newer database stays usable.
    const QString database = QString::fromLatin1(kDatabaseFile);
    if (m_shippedDatabase.firstTimeNotShipped(database))
        QMessageBox::warning(
            this, QStringLiteral("Attenzione"),
            QStringLiteral("Il database '%1' non è quello fornito con questa versione di Velbrina: "
                           "i suoi valori possono essere diversi da quelli citati in FONTI.txt e "
                           "usati dalla versione fornita di Velbrina. Il risparmio mostrato dopo "
                           "questo messaggio, e ogni altro fino alla chiusura del programma, è "
                           "calcolato con i valori di questo file. Per usare i valori forniti va "
                           "rimesso il file fornito con Velbrina (reinstallando il programma o "
                           "estraendo di nuovo il file dallo ZIP).")
                .arg(QDir::toNativeSeparators(QFileInfo(database).absoluteFilePath())));
    lineEdit_Risparmio->setText(QString::fromStdString(velbrina::numberText(*saving)));
    pushButton_SALVA->setEnabled(true);
}
