/*
 * Sets up a two-decimal validator once in its constructor, then judges a comma-free copy of each
 * text.
 */
#include "decimalvalidator.h"

#include <QLocale>

DecimalValidator::DecimalValidator(double bottom, double top, QObject* parent)
    : QDoubleValidator(bottom, top, 2, parent)
{
    setNotation(QDoubleValidator::StandardNotation);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    setLocale(c);
}

QValidator::State DecimalValidator::validate(QString& input, int& pos) const
{
    // One character replaces one, so pos fits the copy as well.
    QString points = input;
    points.replace(QLatin1Char(','), QLatin1Char('.'));
    return QDoubleValidator::validate(points, pos);
}
