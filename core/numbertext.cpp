#include "numbertext.h"

#include <array>
#include <charconv>
#include <cmath>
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

std::string numberText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    std::array<char, 64> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));

    // sci is "[-]d[.ddd]e±XX": split it into sign, digits and decimal exponent.
    const std::size_t ePos = sci.find('e');
    std::string_view mantissa = sci.substr(0, ePos);
    const bool negative = !mantissa.empty() && mantissa.front() == '-';
    if (negative)
        mantissa.remove_prefix(1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::string_view expText = sci.substr(ePos + 1);
    if (!expText.empty() && expText.front() == '+')
        expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

    if (value != 0.0 && (exponent < -4 || exponent >= 16))
        return std::string(sci);

    std::string out = negative ? "-" : "";
    const int pointAt = exponent + 1;  // digits before the point
    const int count = static_cast<int>(digits.size());
    if (pointAt <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-pointAt), '0');
        out += digits;
    } else if (pointAt >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(pointAt - count), '0');
        out += ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(pointAt));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(pointAt));
    }
    return out;
}

std::string twoDecimals(double value)
{
    if (!std::isfinite(value))
        return numberText(value);
    std::array<char, 400> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 2);
    return std::string(buf.data(), res.ptr);
}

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
                if (e > 100000000)
                    break;
            }
            if (expNegative)
                e = -e;
            e += static_cast<long long>(intDigits.size()) - static_cast<long long>(first);
            magnitude = e > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    } else if (res.ec != std::errc() || res.ptr != plain.data() + plain.size()) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace velbrina
