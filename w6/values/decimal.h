// Packed decimal values: byte 0 the scale s, byte 1 the precision p, then
// p / 2 + ((p | s) & 1) digit bytes of two decimal digits each (0..99), most
// significant first, aligned on the decimal point (an odd p - s leaves the
// first byte one digit, an odd s leaves the last byte one digit times ten);
// bit 7 of the first digit byte is the sign.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace w6 {

// Total size of a decimal value of precision p and scale s.
uint32_t decimalSize(uint32_t precision, uint32_t scale);

// Writes the decimal text ("-123.45", "0.5", "7") into `out` (decimalSize
// bytes).  The text may have a sign, integer digits and a fraction after
// ".", without white space.  Fails (false) when it is malformed or when
// its digits do not fit p and s: more than p - s integer digits (leading
// zeros do not count), or non-zero fraction digits beyond s.
bool decimalFromText(std::string_view text, uint32_t precision, uint32_t scale, uint8_t *out);

// Writes mantissa * 10^-scale into `out` (decimalSize bytes); false when the
// mantissa has more than p digits.
bool decimalFromMantissa(int64_t mantissa, uint32_t precision, uint32_t scale, uint8_t *out);

// The text form of a decimal value, at most p + 2 characters: "-" for a
// non-zero negative value, the integer digits without leading zeros ("0"
// when they are all zero; none at all when the type has no integer digits,
// s == p), then "." and exactly s fraction digits when s > 0.  False for a
// malformed value: p of 0, s above p, a digit byte above 99, or a non-zero
// padding digit.  `value` must hold the whole value its header announces.
bool decimalToText(const uint8_t *value, std::string &text);

// Largest text decimalToText can produce for precision p, terminator excluded.
inline uint32_t decimalTextMax(uint32_t precision) { return precision + 2; }

} // namespace w6
