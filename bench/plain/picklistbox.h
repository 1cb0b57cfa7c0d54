// For the filled-lists form of the start-up benchmark: the picklist boxes as plain QComboBoxes,
// which measure every item for their size, as the window's boxes did before they stopped.
#pragma once

#include <QComboBox>

class PickListBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
};
