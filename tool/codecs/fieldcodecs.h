// Field value codecs: read and write single field values of a message or
// row block by the field's type text ("i4", "u8", "c20", "d16.5", "t", ...).
// The type letter counts in either case; the field descriptor's size is
// never consulted, so callers keep values inside their fields.
#pragma once

#include "calendar.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace glintor {

// Raised by TimeToDateTime for a time record that holds no valid date-time.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which parts of a date-time WriteTime stores.
enum TimePart : unsigned { tpDate = 1u, tpTime = 2u };

// Signed value of an "i"/"u" field of width 1, 2, 4 or 8 (u8 as its 64 bits);
// 0 for any other type text.
int64_t ReadInt(std::string_view type, const void *value);

// Stores the low-order bytes of `number` for an "i"/"u" type of width 1, 2,
// 4 or 8; MV_ERR_INTERNAL (nothing written) for any other type.
uint32_t WriteInt(std::string_view type, void *value, int64_t number);

// Copies at most n characters of `text` and a zero byte for a type "c<n>".
uint32_t WriteChars(std::string_view type, std::string_view text, void *value);

// The decimal's value, or empty when the library cannot read it.
std::optional<double> DecimalToFloat(const void *value);

// Stores `number` as a decimal record of the type "d<p>.<s>", rounded half to
// even at the last stored digit; digits that do not fit are dropped.
uint32_t WriteDecimal(std::string_view type, void *value, double number);

// The date-time of a time record; throws CodecError for an impossible one.
double TimeToDateTime(const void *value);

// The record's digits as one number: yyyyMMddhhmmssSSS.
uint64_t TimeToNumber(const void *value);
// The same number for a date and time.
uint64_t DateTimeNumber(const CivilDateTime &parts);

// Stores the date and/or time part of `dateTime` into a time record ("t");
// the part not asked for keeps its bytes.
uint32_t WriteTime(std::string_view type, unsigned parts, void *value, double dateTime);

} // namespace glintor
