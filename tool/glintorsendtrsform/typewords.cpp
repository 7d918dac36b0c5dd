/*
 * Turns a type code into a phrase: the first letter, in either case, picks the wording and the
 * digits after it give the length. Where a text or whole number has no digits, the field's size
 * stands in.
 */
#include "typewords.h"

#include <cctype>
#include <charconv>

namespace glintor {
namespace {

// The number that starts `text`, or `fallback` when none does.
unsigned leadingNumber(std::string_view text, unsigned fallback)
{
    // Parsing stops at the first non-digit, so "16.5" gives 16. Empty text and a number too large
    // for unsigned both give the fallback.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data() ? value : fallback;
}

std::string plural(unsigned count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string TypeInWords(std::string_view type, uint32_t size)
{
    if (type.empty())
        return "no type";
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(type[0])));
    const std::string_view rest = type.substr(1);
    switch (letter) {
    // A bare "c" of size 13 gives 12 characters. The test for 0 keeps the unsigned subtraction
    // from wrapping.
    case 'c': return "text of up to " + plural(leadingNumber(rest, size > 0 ? size - 1 : 0), "character", "characters");
    case 'i': return "whole number, " + plural(leadingNumber(rest, size), "byte", "bytes");
    case 'u': return "whole number of 0 or more, " + plural(leadingNumber(rest, size), "byte", "bytes");
    case 'f': return "floating-point number";
    case 't': return "date and time";
    case 'd':
    case 's': {
        const size_t point = rest.find('.');
        const unsigned digits = leadingNumber(rest, 0);
        // Without a point the scale is 0: "s10" gives "decimal, 10 digits, 0 after the point".
        const unsigned scale = point == std::string_view::npos ? 0 : leadingNumber(rest.substr(point + 1), 0);
        return "decimal, " + plural(digits, "digit", "digits") + ", " + std::to_string(scale) + " after the point";
    }
    default: return "type " + std::string(type);
    }
}

} // namespace glintor
