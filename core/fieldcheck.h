// The check of a typed number when its field is left: read with a point or a comma as the
// decimal separator, held to the field's range, written with two decimals.
#pragma once

#include <string>
#include <string_view>

namespace velbrina {

struct FieldCheck {
    enum Outcome {
        Empty,       // nothing but white space: no message, no change
        NotANumber,  // "Inserisci solo numeri decimali."
        OutOfRange,  // the field's range message
        Accepted,    // `text` is the value with two decimals
    };
    Outcome outcome;
    std::string text;
};

// Checks `text` against the inclusive range [bottom, top]. Every comma counts as a point. Both
// the value as read and the value as written with two decimals must lie within the range, so
// that the field never keeps a value outside it ("0.4550" would be written "0.46").
FieldCheck checkFieldText(std::string_view text, double bottom, double top);

}  // namespace velbrina
