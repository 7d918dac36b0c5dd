// Value texts to their binary record form, for every field type (the work
// behind W6StrToW6Type, also used for scheme default values and by the
// demo feed to fill records).
#pragma once

#include <cstdint>
#include <string_view>

#include "values/field_type.h"

namespace w6 {

// Writes the binary form of `text` as a value of `type` into `dst`, which
// has `capacity` bytes; `written` receives the value's size.  Returns
// W6ERR_OK, W6ERR_BUFFER_TOO_SMALL (nothing written, `written` holds the
// size needed) or W6ERR_SCHEME_BAD_VALUE (nothing written).  `int_value`
// (may be null) receives the number of an integer type, an unsigned 64-bit
// value as its bit pattern.
//
// Texts by type:
//   i1..i8, u1..u8  decimal with an optional sign ("-" only for "i"), or
//                   "0x"/"0X" and hexadecimal digits; must fit the width
//   f               a floating-point number as strtod reads it in the "C"
//                   locale (always a point), whole text
//   a               empty (the byte 0) or exactly one character
//   t               "YYYY/MM/DD[ HH:MM[:SS[.mmm]]]" (see timeFromText)
//   c<n>            at most n characters; the rest of the n + 1 bytes are 0
//   b<n>, z<n>      hexadecimal pairs (either case), at most n bytes; the
//                   rest are 0 (the reverse of the "%.*Z" text)
//   d, s            a decimal text (see decimalFromText)
uint32_t valueFromText(const FieldType &type, std::string_view text, void *dst, uint32_t capacity,
                       uint32_t &written, int64_t *int_value);

} // namespace w6
