/*
 * Checks numbers typed as text against the field they are meant for, and writes doubles back as
 * text. Both readers trim the input, parse it and return an empty string on success or else a
 * message for the user. The caller has to look at that text before using the value, which may
 * already be overwritten when a range check fails.
 */
#include "numberinput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace glintor {
namespace {

std::string trimmed(std::string_view text)
{
    // Only spaces and tabs are cut; a blank text becomes empty, which both readers refuse.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The precision and scale of a "d" type text; both 0 without a ".".
void decimalLayout(std::string_view type, int &precision, int &scale)
{
    precision = scale = 0;
    const size_t dot = type.find('.');
    if (dot == std::string_view::npos || type.empty())
        return;
    // Starts after the type letter: "d16.5" gives precision 16 and scale 5.
    std::from_chars(type.data() + 1, type.data() + dot, precision);
    std::from_chars(type.data() + dot + 1, type.data() + type.size(), scale);
}

} // namespace

std::string ReadDecimalInput(std::string_view text, char localeSeparator, std::string_view type, double &value)
{
    const std::string input = trimmed(text);
    // Holds the input in the form from_chars accepts, which takes neither a leading plus nor a
    // comma.
    std::string plain;
    size_t integerDigits = 0, decimals = 0;
    bool separator = false, leading = true;
    for (size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if ((c == '+' || c == '-') && i == 0) {
            if (c == '-')
                plain += c;
        } else if (c >= '0' && c <= '9') {
            plain += c;
            if (separator) {
                // Digits are counted in the text, since a parsed double no longer shows how many
                // were typed. "007.50" counts one integer digit and two decimals, and the trailing
                // zero is taken off below.
                ++decimals;
            } else if (c != '0' || !leading) {
                leading = false;
                ++integerDigits;
            }
        } else if ((c == '.' || c == ',' || c == localeSeparator) && !separator) {
            separator = true;
            plain += '.';
        } else {
            return "'" + input + "' is not a number: use digits, a sign and one '.' or ',' before the decimals";
        }
    }
    // A lone sign or separator, or an empty input, passes the loop and is stopped here.
    if (plain.find_first_of("0123456789") == std::string::npos)
        return "'" + input + "' is not a number";
    // Trailing zeros after the separator do not change the value.
    for (size_t i = plain.size(); separator && i > 0 && plain[i - 1] == '0' && decimals > 0; --i)
        --decimals;
    int precision = 0, scale = 0;
    decimalLayout(type, precision, scale);
    // Refused instead of rounded, so the user's digits are not changed silently. With "d16.5",
    // 1.234560 passes with five decimals and 1.234567 does not.
    if (decimals > static_cast<size_t>(scale))
        return input + " has more decimals than " + std::string(type) + " holds (" + std::to_string(scale) + ")";
    // What the scale leaves of the precision is for the integer part: 11 digits for "d16.5".
    if (integerDigits > static_cast<size_t>(std::max(precision - scale, 0)))
        return input + " is too large for " + std::string(type) + " (at most " +
               std::to_string(std::max(precision - scale, 0)) + " digits before the point)";
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return "'" + input + "' is not a number";
    return {};
}

std::string ReadIntegerInput(std::string_view text, int64_t minimum, int64_t maximum, int64_t &value)
{
    const std::string input = trimmed(text);
    // from_chars does not take a plus sign, so it is stepped over.
    const char *first = input.data();
    if (!input.empty() && input[0] == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, input.data() + input.size(), value);
    // A number too large for 64 bits still has all its digits consumed, so it passes here and gets
    // a message about its size below.
    if (input.empty() || end != input.data() + input.size() || (error != std::errc() && error != std::errc::result_out_of_range))
        return "'" + input + "' is not a whole number";
    // A minimum and maximum of 0 both mean no range, and then only the 64 bits limit the value.
    const bool ranged = minimum != 0 || maximum != 0;
    if (error == std::errc::result_out_of_range && !ranged)
        return input + " does not fit 64 bits";
    if (error == std::errc::result_out_of_range || (ranged && (value < minimum || value > maximum)))
        return input + " does not fit the field (" + std::to_string(minimum) + " to " + std::to_string(maximum) + ")";
    return {};
}

std::string ShortestText(double value)
{
    // Fixed notation can take 309 digits before the point or well over 300 after it, and 400
    // characters hold either.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // A whole number keeps a decimal part, so 5 reads "5.0".
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

} // namespace glintor
