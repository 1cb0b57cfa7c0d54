/*
 * Words a range in Italian, choosing the connectives by which of its bounds are included.
 */
#include "referenceranges.h"

#include <charconv>

namespace velbrina {

namespace {

std::string shortest(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

}  // namespace

std::string rangeText(const ReferenceRange& range)
{
    // An excluded top always gives " e sotto ": 1 included to 5 excluded reads "da 1 e sotto 5".
    return (range.bottomIncluded ? "da " : "oltre ") + shortest(range.bottom)
           + (range.topIncluded ? (range.bottomIncluded ? " a " : " e fino a ") : " e sotto ")
           + shortest(range.top);
}

}  // namespace velbrina
