// Reactions to the picklists and to the check box of the typed transmittance.
#include "widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

namespace {

using velbrina::kResistanceRange;
using velbrina::kTransmittanceRange;

// The transmittance table of each frame type. Only these fixed names ever reach a statement.
const struct {
    // Compared with the whole text of the frame box, upper and lower case included, so it has to
    // match the item in the database exactly.
    const char* frame;
    // The glass type is bound to the statement's single "?"; the frame only decides which table is
    // read.
    ValueLookup lookup;
} kFrameTables[] = {
    {"Legno",
     {"SELECT [Trasmittanza Infisso] FROM TabellaTelaioLegno WHERE [Tipo di vetro] = ?",
      "TabellaTelaioLegno", "[Tipo di vetro]", "Trasmittanza Infisso", &kTransmittanceRange}},
    {"PVC",
     {"SELECT [Trasmittanza Infisso] FROM TabellaTelaioPVC WHERE [Tipo di vetro] = ?",
      "TabellaTelaioPVC", "[Tipo di vetro]", "Trasmittanza Infisso", &kTransmittanceRange}},
    {"Metallo taglio termico",
     {"SELECT [Trasmittanza Infisso] FROM TabellaTelaioMetalloTaglioT WHERE [Tipo di vetro] = ?",
      "TabellaTelaioMetalloTaglioT", "[Tipo di vetro]", "Trasmittanza Infisso",
      &kTransmittanceRange}},
    {"Metallo no taglio termico",
     {"SELECT [Trasmittanza Infisso] FROM TabellaTelaioMetalloNoTaglioT WHERE [Tipo di vetro] "
      "= ?",
      "TabellaTelaioMetalloNoTaglioT", "[Tipo di vetro]", "Trasmittanza Infisso",
      &kTransmittanceRange}},
    {"Misto",
     {"SELECT [Trasmittanza Infisso] FROM TabellaTelaioMisto WHERE [Tipo di vetro] = ?",
      "TabellaTelaioMisto", "[Tipo di vetro]", "Trasmittanza Infisso", &kTransmittanceRange}},
};

// Returns a pointer into the constant table, valid for the life of the program, so the caller
// neither copies nor frees it. "PVC" gives the second entry; "pvc" or the item for nothing chosen
// matches no entry and gives null, which the caller has to test.
const ValueLookup* transmittanceLookup(const QString& frame)
{
    for (const auto& entry : kFrameTables)
        if (frame == QLatin1String(entry.frame))
            return &entry.lookup;
    return nullptr;
}

// Reads the same table and key column that fill the initial shutter list, so the text of the
// chosen item is itself the key. A table or column renamed here has to be renamed in the picklist
// too.
const ValueLookup kInitialShutter = {
    "SELECT [Resistenza supp] FROM Tabellatipochiusure WHERE [Tipo di chiusura] = ?",
    "Tabellatipochiusure", "[Tipo di chiusura]", "Resistenza supp", &kResistanceRange};
// A separate table from the initial shutter's: the same type name may carry another resistance
// here, or be absent.
const ValueLookup kFinalShutter = {
    "SELECT [Resistenza supp] FROM Tabellatipochiusurefinali WHERE [Tipo di chiusura] = ?",
    "Tabellatipochiusurefinali", "[Tipo di chiusura]", "Resistenza supp", &kResistanceRange};

}  // namespace

// The province, ambiente and impianto choices fill no other field, so their handlers read nothing
// from the database.
void Widget::on_combobox_selectPROV(int) { invalidate_result(); }
void Widget::on_combobox_selectAmb(int) { invalidate_result(); }
void Widget::on_combobox_selectImp(int) { invalidate_result(); }

void Widget::on_combobox_selectchiuIN(int)
{
    selectShutter(comboBox_ChiuIN, lineEdit_ResIN, kInitialShutter,
                  "Errore durante la lettura della resistenza della chiusura iniziale:");
}

void Widget::on_combobox_selectchiuFIN(int)
{
    selectShutter(comboBox_ChiuFin, lineEdit_ResFin, kFinalShutter,
                  "Errore durante la lettura della resistenza della chiusura finale:");
}

// Puts the resistance field in one of three states: empty and open to typing, empty and locked, or
// filled from the database and locked. Both shutter handlers share it and differ only in box,
// field, lookup and error line.
void Widget::selectShutter(QComboBox* box, QLineEdit* field, const ValueLookup& lookup,
                           const char* failureLine)
{
    // Comes before every early return, so it also runs when the read below fails.
    invalidate_result();
    const QString type = box->currentText();
    // This choice and the next are settled before the database is opened, so they work even when
    // it is missing.
    if (type == kTypedResistance) {
        field->clear();
        field->setEnabled(true);
        field->setReadOnly(false);
        return;
    }
    if (type == kNothingChosen) {
        field->clear();
        field->setReadOnly(true);
        field->setEnabled(false);
        return;
    }
    LookedUp read;
    {
        // The connection lives only in this block and is gone before a message box below can wait
        // for the user; the result is declared outside so that it outlives it.
        const std::optional<DbConnection> connection = get_db_connection();
        // get_db_connection has already told the user why, so nothing more is shown.
        if (!connection)
            return;
        read = lookUp(*connection, lookup, type);
    }
    // A value out of range is never shown: the field stays as it was, as for a type without a
    // row (or without a value), or a failed read.
    if (read.refused) {
        showFailedRead(QString::fromUtf8(failureLine), *read.refused);
        return;
    }
    if (read.value.isNull())
        return;
    field->setText(valueText(read.value));
    // Locked in both ways, read-only and disabled; the branch for a typed resistance has to undo
    // both.
    field->setReadOnly(true);
    field->setEnabled(false);
}

void Widget::on_combobox_selecttipotelaio(int)
{
    invalidate_result();
    const QString frame = comboBox_tipotelaio->currentText();
    const QString glass = comboBox_tipovetro->currentText();
    // With a frame chosen but no glass yet, neither branch runs and the field keeps its content
    // until a glass is picked.
    if (frame != kNothingChosen && glass != kNothingChosen) {
        lookUpTransmittance(frame, glass);
    } else if (frame == kNothingChosen) {
        lineEdit_trasmittanza->clear();
        lineEdit_trasmittanza->setEnabled(false);
    }
}

void Widget::on_combobox_selecttipovetro(int)
{
    invalidate_result();
    const QString glass = comboBox_tipovetro->currentText();
    const QString frame = comboBox_tipotelaio->currentText();
    if (glass == kNothingChosen) {
        lineEdit_trasmittanza->clear();
        lineEdit_trasmittanza->setEnabled(false);
        return;
    }
    // The frame may still be unchosen here: the lookup then finds no table for it and empties the
    // field.
    lookUpTransmittance(frame, glass);
}

// The connection is asked for before the frame is looked at, so a missing database is reported
// even while the frame is still "Seleziona"; the field then keeps what it shows.
void Widget::lookUpTransmittance(const QString& frame, const QString& glass)
{
    const std::optional<DbConnection> connection = get_db_connection();
    if (!connection) {
        QMessageBox::critical(this, QStringLiteral("Errore database"),
                              QStringLiteral("Impossibile leggere la trasmittanza: "
                                             "il database non è disponibile."));
        return;
    }
    const ValueLookup* lookup = transmittanceLookup(frame);
    if (!lookup) {
        // Not one of the frame types (nothing chosen included): there is no transmittance.
        lineEdit_trasmittanza->clear();
        lineEdit_trasmittanza->setEnabled(false);
        return;
    }
    const LookedUp read = lookUp(*connection, *lookup, glass);
    // A value out of range fails the read as an engine error does: the field keeps what it shows.
    if (const std::optional<QString>& error = read.engineError ? read.engineError : read.refused) {
        showFailedRead(QStringLiteral("Errore durante la lettura della trasmittanza:"), *error);
        return;
    }
    // Null here means that the read succeeded but gave no value for this glass. Unlike a failed
    // read, that empties the field below, so a transmittance of the previous combination does not
    // remain.
    if (!read.value.isNull()) {
        lineEdit_trasmittanza->setText(valueText(read.value));
        lineEdit_trasmittanza->setEnabled(false);
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Attenzione"),
                         QStringLiteral("Nessun valore di trasmittanza trovato per questa "
                                        "combinazione."));
    lineEdit_trasmittanza->clear();
    lineEdit_trasmittanza->setEnabled(false);
}

void Widget::spunta_checkbox(bool checked)
{
    invalidate_result();
    if (checked) {
        selectItem(comboBox_tipovetro, kNothingChosen);
        selectItem(comboBox_tipotelaio, kNothingChosen);
        comboBox_tipovetro->setEnabled(false);
        comboBox_tipotelaio->setEnabled(false);
        // Has to follow the two resets above: a box whose selection changes can run its handler,
        // which clears and disables this field. Enabling comes before setFocus as well, because a
        // disabled widget does not take the focus.
        lineEdit_trasmittanza->setEnabled(true);
        lineEdit_trasmittanza->clear();
        lineEdit_trasmittanza->setFocus();
    } else {
        comboBox_tipovetro->setEnabled(true);
        comboBox_tipotelaio->setEnabled(true);
        // Both boxes return to nothing chosen, so a typed transmittance is dropped and the field
        // stays empty and locked until a frame and a glass are picked again.
        selectItem(comboBox_tipovetro, kNothingChosen);
        selectItem(comboBox_tipotelaio, kNothingChosen);
        lineEdit_trasmittanza->clear();
        lineEdit_trasmittanza->setEnabled(false);
    }
}
