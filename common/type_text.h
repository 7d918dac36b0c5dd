// The numbers of a field type text behind its letter: the length of "c25"
// and the precision and scale of "d16.5".  The stand-in platform, the
// library, Glintor and the command line all read type texts with these.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace morva::common {

// A whole number of one to nine digits (no sign, no blanks); false, leaving
// `value` alone, for anything else.
inline bool readTypeNumber(std::string_view text, uint32_t &value)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

// "<precision>.<scale>", the part of "d16.5" behind the letter.
inline bool readTypePrecision(std::string_view text, uint32_t &precision, uint32_t &scale)
{
    size_t dot = text.find('.');
    uint32_t p = 0, s = 0;
    if (dot == std::string_view::npos || !readTypeNumber(text.substr(0, dot), p) ||
        !readTypeNumber(text.substr(dot + 1), s))
        return false;
    precision = p;
    scale = s;
    return true;
}

} // namespace morva::common
