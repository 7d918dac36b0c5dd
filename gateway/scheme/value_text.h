// Text forms of field values by type text: the integer types and "f" by
// their exact texts, text ("c..."), time ("t...") and decimal ("d..." and
// "s...") values by their first character.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva {

enum class ValueKind { i1, i2, i4, i8, u1, u2, u4, u8, real, text, time, decimal, other };

ValueKind valueKind(const char *type);

// Time values: year at 0, month, day, hour, minute, second at 2 to 6, byte 7
// unused, millisecond at 8.
constexpr size_t kTimeValueSize = 10;

// Forms the text of the value into `buffer` (`capacity` bytes, may be 0) and
// sets `length` to the length of the whole text.  A decimal that cannot fit
// is not formatted at all; its length then counts as precision + 3.
// MV_ERR_UNSUPPORTED for a type without a text form, MV_ERR_INVALIDARGUMENT
// for a decimal whose own type bytes announce more digit bytes than its type
// text ("d16.5") allows, MV_ERR_INTERNAL when formatting fails.  Allocates
// nothing.
uint32_t formatValue(const char *type, const void *value, char *buffer, size_t capacity, size_t &length);

// Text of an integer, "f" or time value (the kinds the library formats
// itself); the caller has checked the kind.
int formatPlainValue(ValueKind kind, const void *value, char *buffer, size_t capacity);

} // namespace morva
