/*
 * Sorts typed text into one of four outcomes. Blank text is settled before decimalInput parses the
 * copy with its commas replaced, and the range is tested both before and after rounding.
 */
#include "fieldcheck.h"

#include "numbertext.h"

#include <algorithm>
#include <optional>

namespace velbrina {

namespace {

bool inRange(double value, double bottom, double top)
{
    return value >= bottom && value <= top;  // false for nan
}

}  // namespace

FieldCheck checkFieldText(std::string_view text, double bottom, double top)
{
    std::string points(text);
    std::replace(points.begin(), points.end(), ',', '.');
    if (points.find_first_not_of(" \t\n\v\f\r") == std::string::npos)
        return {FieldCheck::Empty, {}};
    const std::optional<double> value = decimalInput(points);
    if (!value)
        return {FieldCheck::NotANumber, {}};
    if (!inRange(*value, bottom, top))
        return {FieldCheck::OutOfRange, {}};
    std::string written = twoDecimals(*value);
    // Rounding can carry a value over a limit: with a top of 0.999, 0.996 passes the first test
    // but becomes 1.00.
    if (!inRange(roundToCents(*value), bottom, top))
        return {FieldCheck::OutOfRange, {}};
    return {FieldCheck::Accepted, std::move(written)};
}

}  // namespace velbrina
