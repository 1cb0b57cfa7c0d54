// What a numeric field lets the user type, the same under every regional setting: a point or a
// comma as the decimal separator, never a group separator, at most two decimals, no exponent.
// Not the toolkit's default locale: with it, a "0,5" typed under Italian or German settings
// became 5.00, and "Calcola" gave a saving ten or a hundred times too large.
#pragma once

#include <QDoubleValidator>

class DecimalValidator : public QDoubleValidator
{
public:
    DecimalValidator(double bottom, double top, QObject* parent);

    // The text is judged with every comma read as a point, by the rules of the C locale; the
    // text itself is left as it is (the field's own handler turns its commas into points).
    State validate(QString& input, int& pos) const override;
};
