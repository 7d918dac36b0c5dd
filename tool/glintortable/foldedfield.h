// A field's value folded into a 64-bit number in the field's order: a
// smaller number means an earlier value, so a view can order rows by
// numbers kept next to them and read a row only when two numbers tie.
// Integers, decimals (by mantissa, as the key compares them), times and
// doubles fold exactly; a text folds its first eight bytes; another type
// folds to zero.  Null and undefined values fold before every value.
#pragma once

#include <cstdint>
#include <string>

namespace glintor {

class TFoldedField {
public:
    // `flag` is the field's null-flag byte after `dataSize` data bytes, or
    // -1 when the flags do not count (a key field).
    void Set(const std::string &type, uint32_t offset, uint32_t size, int32_t flag, uint32_t dataSize,
             bool descending);
    void Clear() { *this = TFoldedField(); }

    int64_t Fold(const uint8_t *row) const;
    // Whether rows whose values folded to `value` have equal values.
    bool Exact(int64_t value) const;

private:
    enum class Kind : uint8_t { None, Signed, Unsigned, Decimal, Time, Text, Real };
    Kind kind_ = Kind::None;
    uint32_t offset_ = 0;
    uint32_t size_ = 0;
    int32_t flag_ = -1;
    uint32_t dataSize_ = 0;
    bool descending_ = false;
};

} // namespace glintor
