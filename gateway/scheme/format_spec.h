// One parsed conversion of a format text: flags, width, precision, length
// modifier and conversion character.
#pragma once

#include <cstddef>

namespace morva {

enum class LengthModifier { none, hh, h, l, ll, L, j, z, t };

struct FormatSpec {
    bool left = false;   // "-"
    bool plus = false;   // "+"
    bool space = false;  // " "
    bool alt = false;    // "#"
    bool zero = false;   // "0"
    bool group = false;  // "'": thousands grouping with ","
    size_t width = 0;
    long long precision = -1; // -1: none given
    LengthModifier length = LengthModifier::none;
    char conversion = 0;

    bool upper() const { return conversion >= 'A' && conversion <= 'Z'; }
};

} // namespace morva
