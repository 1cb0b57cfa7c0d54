/*
 * Converts doubles to text and typed text to doubles, independently of the locale. On the writing
 * side writeNumberText does the layout, numberText wraps its result in a string, and twoDecimals
 * falls back on numberText for nan and the infinities. roundToCents reads back what twoDecimals
 * wrote, so the rounded value and the displayed text agree. On the reading side decimalInput
 * checks the syntax itself, with digitRun dropping the underscores, and leaves the exact
 * conversion to std::from_chars.
 */
#include "numbertext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace velbrina {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Consumes a run of digits in which single underscores may stand between two digits, appending
// the digits to `out`. Returns false when an underscore is not between two digits.
bool digitRun(std::string_view s, std::size_t& pos, std::string& out)
{
    // Requiring a digit already in `out` also keeps s[pos - 1] from being read at position zero,
    // so `out` must arrive empty.
    while (pos < s.size()) {
        if (isDigit(s[pos])) {
            out += s[pos++];
        } else if (s[pos] == '_' && !out.empty() && isDigit(s[pos - 1]) && pos + 1 < s.size()
                   && isDigit(s[pos + 1])) {
            ++pos;
        } else {
            break;
        }
    }
    return pos == s.size() || s[pos] != '_';
}

}  // namespace

// The buffer must hold kNumberTextSize characters. No terminating zero is written; the returned
// pointer marks the end of the text.
char* writeNumberText(char* out, double value)
{
    const auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    };
    if (std::isnan(value))
        return put("nan");
    if (std::isinf(value))
        return put(value < 0 ? "-inf" : "inf");

    // The shortest digits in exponent form, "[-]d[.ddd]e±XX", straight into the output.
    const auto end =
        std::to_chars(out, out + kNumberTextSize, value, std::chars_format::scientific).ptr;
    char* e = end - 1;
    while (*e != 'e')
        --e;
    // Skips the 'e' and the sign, which std::to_chars always writes: 1234.5 arrives as
    // "1.2345e+03" and gives 3.
    int exponent = 0;
    for (const char* c = e + 2; c < end; ++c)
        exponent = exponent * 10 + (*c - '0');
    if (e[1] == '-')
        exponent = -exponent;
    // Exponent form stays for very small and very large values: 0.00001 remains "1e-05" and 1e16
    // remains "1e+16", while 0.0001 is laid out positionally.
    if (value != 0.0 && (exponent < -4 || exponent >= 16))
        return end;

    // Positional: lay the digits out again around the point.
    const bool negative = out[0] == '-';
    const char* mantissa = out + (negative ? 1 : 0);
    // The digits are set aside first because the positional text overwrites the same buffer. For
    // 1234.5 they are 12345, with pointAt 4.
    std::array<char, kNumberTextSize> digits{};
    int count = 0;
    for (const char* c = mantissa; c < e; ++c)
        if (*c != '.')
            digits[static_cast<std::size_t>(count++)] = *c;

    char* p = out + (negative ? 1 : 0);
    const int pointAt = exponent + 1;  // digits before the point
    const auto copy = [&p, &digits](int from, int to) {
        for (int i = from; i < to; ++i)
            *p++ = digits[static_cast<std::size_t>(i)];
    };
    // 0.00012 has digits 12 and pointAt -3, so three zeros follow "0." before the digits.
    if (pointAt <= 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -pointAt; ++i)
            *p++ = '0';
        copy(0, count);
    } else if (pointAt >= count) {
        // 1500 has digits 15 and pointAt 4: two zeros fill the gap, and the closing ".0" keeps a
        // whole number recognisable as a decimal.
        copy(0, count);
        for (int i = count; i < pointAt; ++i)
            *p++ = '0';
        *p++ = '.';
        *p++ = '0';
    } else {
        copy(0, pointAt);
        *p++ = '.';
        copy(pointAt, count);
    }
    return p;
}

std::string numberText(double value)
{
    std::array<char, kNumberTextSize> buffer{};
    return std::string(buffer.data(), writeNumberText(buffer.data(), value));
}

std::string twoDecimals(double value)
{
    if (!std::isfinite(value))
        return numberText(value);
    // The largest double has 309 digits before the point, so sign, point and two decimals still
    // fit.
    std::array<char, 400> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 2);
    return std::string(buf.data(), res.ptr);
}

// Rounding follows the exact binary value: 2.675 is stored slightly below that figure and becomes
// 2.67.
double roundToCents(double value)
{
    if (!std::isfinite(value))
        return value;
    const std::string text = twoDecimals(value);
    double rounded = value;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

std::optional<double> decimalInput(std::string_view text)
{
    std::string_view s = trim(text);
    bool negative = false;
    // Only one sign is taken. A second sign, or a space after the first, leaves no digits and is
    // refused further down.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equalsNoCase(s, "inf") || equalsNoCase(s, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equalsNoCase(s, "nan"))
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

    std::string intDigits, fracDigits, expDigits;
    std::size_t pos = 0;
    if (!digitRun(s, pos, intDigits))
        return std::nullopt;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        if (pos < s.size() && s[pos] == '_')
            return std::nullopt;
        if (!digitRun(s, pos, fracDigits))
            return std::nullopt;
    }
    // One side of the point may be missing, so "5." and ".5" pass, but "." and "e5" do not.
    if (intDigits.empty() && fracDigits.empty())
        return std::nullopt;
    bool expNegative = false;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            expNegative = s[pos] == '-';
            ++pos;
        }
        if (pos < s.size() && s[pos] == '_')
            return std::nullopt;
        if (!digitRun(s, pos, expDigits) || expDigits.empty())
            return std::nullopt;
    }
    // Leftover characters refuse the whole text, as in "1.2.3" or "12 3".
    if (pos != s.size())
        return std::nullopt;

    // The plain form, without sign and underscores, for the exact conversion.
    std::string plain = intDigits.empty() ? "0" : intDigits;
    if (!fracDigits.empty())
        plain += "." + fracDigits;
    if (!expDigits.empty())
        plain += (expNegative ? "e-" : "e") + expDigits;

    double magnitude = 0.0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), magnitude,
                                     std::chars_format::general);
    // std::from_chars reports overflow and underflow with the same error and leaves magnitude
    // unchanged, so the case must be worked out here.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large becomes infinity and too small becomes zero, as the nearest double would.
        // The decimal exponent of the first significant digit tells which.
        const std::string all = intDigits + fracDigits;
        const std::size_t first = all.find_first_not_of('0');
        if (first == std::string::npos) {
            magnitude = 0.0;
        } else {
            long long e = 0;
            for (char c : expDigits) {
                e = e * 10 + (c - '0');
                // Stopping here keeps a very long exponent from overflowing e.
                if (e > 100000000)
                    break;
            }
            if (expNegative)
                e = -e;
            // Adds the position of the first significant digit relative to the point: "0.001e400"
            // gives 400 + 1 - 3 = 398, hence infinity, and "1e-400" gives -399, hence zero.
            e += static_cast<long long>(intDigits.size()) - static_cast<long long>(first);
            magnitude = e > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    } else if (res.ec != std::errc() || res.ptr != plain.data() + plain.size()) {
        return std::nullopt;
    }
    // Negating last keeps the sign of zero, so "-0" yields negative zero.
    return negative ? -magnitude : magnitude;
}

}  // namespace velbrina
