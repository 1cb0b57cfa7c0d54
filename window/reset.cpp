// "Pulisci": every list back to nothing chosen and every field to its start state.
#include "widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

void Widget::Pulisci()
{
    // Where a list has no such item, selectItem leaves its selection as it is.
    selectItem(comboBox_Prov, kNothingChosen);
    selectItem(comboBox_Amb, kNothingChosen);
    selectItem(comboBox_impterm, kNothingChosen);
    lineEdit_SUP->clear();
    lineEdit_ResIN->clear();
    lineEdit_ResIN->setEnabled(false);
    lineEdit_ResFin->clear();
    lineEdit_ResFin->setEnabled(false);
    selectItem(comboBox_ChiuIN, kNothingChosen);
    selectItem(comboBox_ChiuFin, kNothingChosen);
    selectItem(comboBox_tipovetro, kNothingChosen);
    selectItem(comboBox_tipotelaio, kNothingChosen);
    lineEdit_trasmittanza->clear();
    lineEdit_trasmittanza->setEnabled(false);
    checkBox->setChecked(false);
    // Set explicitly, since unchecking a box that is already unchecked emits no signal.
    comboBox_tipovetro->setEnabled(true);
    comboBox_tipotelaio->setEnabled(true);
    // Comes last, after any handler the changes above set off, and runs even when nothing changed.
    invalidate_result();
}
