// Numbers as the user types them into the send window, read without the
// process locale: a sign, digits and at most one decimal separator (the
// point, the comma, or the locale's own separator that the caller names;
// no digit grouping is taken, so a comma can only mean the decimals).  A text that
// is not such a number, or whose value the field cannot hold exactly, is
// refused with a message instead of being changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glintor {

// Reads a decimal for a field of type "d" p "." s into `value`; returns an
// empty text, or why the text cannot be stored unchanged.
std::string ReadDecimalInput(std::string_view text, char localeSeparator, std::string_view type, double &value);

// Reads an integer into `value`; with a range (minimum and maximum not both
// 0) it must lie within it.  Returns an empty text or the reason.
std::string ReadIntegerInput(std::string_view text, int64_t minimum, int64_t maximum, int64_t &value);

// The shortest plain text (no exponent, "." as separator) that reads back
// to the same value; ".0" is added to a whole number.
std::string ShortestText(double value);

} // namespace glintor
