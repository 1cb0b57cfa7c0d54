// Decimal text to and from doubles, as the window shows and reads numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velbrina {

// The shortest decimal text that reads back as the same double: positional from 1e-4 up to
// but excluding 1e16 (and for zero) with at least one digit after the point ("0.19", "2.0"),
// exponent form otherwise ("1e-05", "1.5e+16"); "-0.0", "inf", "-inf", "nan".
std::string numberText(double value);

// The room number text can take: "-1.2345678901234567e-308" is the longest, 24 characters.
inline constexpr std::size_t kNumberTextSize = 32;

// Writes the number text of `value` at `out`, which has room for kNumberTextSize characters,
// and returns the end of what was written (like std::to_chars, without allocating).
char* writeNumberText(char* out, double value);

// The value written in fixed notation with exactly two decimals, correctly rounded from the
// exact double (an exact tie goes to the even digit): 5 -> "5.00", 2.675 -> "2.67".
std::string twoDecimals(double value);

// The double nearest to the value rounded to two decimals as twoDecimals() writes it.
double roundToCents(double value);

// Reads a decimal number: surrounding white space is ignored; an optional sign; digits with an
// optional point and optional digits, or a point and digits; an optional exponent; single
// underscores between two digits; inf, infinity and nan in any letter case. Anything else
// (a comma, a lone point, hexadecimal) is not a number.
std::optional<double> decimalInput(std::string_view text);

}  // namespace velbrina
