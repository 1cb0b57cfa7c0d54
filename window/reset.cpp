// "Pulisci": every list back to nothing chosen and every field to its start state.
#include "widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

void Widget::Pulisci()
{
    const QString nothingChosen = QStringLiteral("Seleziona");
    selectItem(comboBox_Prov, nothingChosen);
    selectItem(comboBox_Amb, nothingChosen);
    selectItem(comboBox_impterm, nothingChosen);
    lineEdit_SUP->clear();
    lineEdit_ResIN->clear();
    lineEdit_ResIN->setEnabled(false);
    lineEdit_ResFin->clear();
    lineEdit_ResFin->setEnabled(false);
    selectItem(comboBox_ChiuIN, nothingChosen);
    selectItem(comboBox_ChiuFin, nothingChosen);
    selectItem(comboBox_tipovetro, nothingChosen);
    selectItem(comboBox_tipotelaio, nothingChosen);
    lineEdit_trasmittanza->clear();
    lineEdit_trasmittanza->setEnabled(false);
    checkBox->setChecked(false);
    comboBox_tipovetro->setEnabled(true);
    comboBox_tipotelaio->setEnabled(true);
    invalidate_result();
}
