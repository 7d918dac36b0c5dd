#include "decimal_value.h"

#include "morva.h"

namespace morva {

namespace {

// Ten digit bytes hold 20 digits; anything beyond them must be zero.
constexpr uint32_t kSummedBytes = 10;
constexpr unsigned __int128 kLargestMagnitude = static_cast<unsigned __int128>(INT64_MAX);

} // namespace

uint32_t readDecimal(const uint8_t *value, int64_t &mantissa, int8_t &scale)
{
    uint32_t decimalScale = value[0];
    uint32_t count = decimalDigitBytes(value[1], decimalScale);
    const uint8_t *digits = value + 2;
    // A value without digit bytes has no sign byte to read.
    bool negative = count > 0 && (digits[0] & 0x80) != 0;

    // 20 digits exceed 64 bits: the sum is kept wide so that a value beyond
    // the signed 64-bit range is reported instead of wrapped.
    unsigned __int128 sum = 0;
    unsigned __int128 multiplier = 1;
    for (uint32_t number = 0; number < count; ++number) {
        uint32_t byte = digits[count - 1 - number] & 0x7F;
        if (number == 0) {
            bool oddScale = decimalScale & 1;
            sum += oddScale ? byte / 10 : byte;
            multiplier = oddScale ? 10 : 100;
        } else if (number < kSummedBytes) {
            sum += byte * multiplier;
            multiplier *= 100;
        } else if (byte != 0) {
            return MV_ERR_OVERFLOW;
        }
    }
    if (sum > kLargestMagnitude + (negative ? 1 : 0))
        return MV_ERR_OVERFLOW;

    mantissa = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(sum)) : static_cast<int64_t>(sum);
    scale = static_cast<int8_t>(decimalScale);
    return MV_ERR_OK;
}

} // namespace morva
