// The box of a picklist: a QComboBox whose size does not depend on its items.
#pragma once

#include <QComboBox>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <cmath>

// A plain QComboBox measures the text of every item for its size hint, again for its minimum
// size hint, and again when first shown. The window's layout and fixed labels make every box
// wider than its longest item anyway, so this box reports the hints of an empty box instead (as
// QComboBox computes them: seven 'x' wide, one line high, plus the style's frame and arrow) and
// no item is measured to lay out the window. The open list is still as wide as its widest item.
class PickListBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

    QSize sizeHint() const override { return emptyBoxHint(); }
    QSize minimumSizeHint() const override { return emptyBoxHint(); }

private:
    QSize emptyBoxHint() const
    {
        const QFontMetrics& metrics = fontMetrics();
        const QSize text(7 * metrics.horizontalAdvance(u'x'),
                         qMax(int(std::ceil(QFontMetricsF(metrics).height())), 14) + 2);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
    }
};
