// Decimal values: scale at byte 0, precision at byte 1, then two decimal
// digits per byte aligned on the decimal point, most significant first, the
// sign in bit 7 of the first digit byte.
#pragma once

#include <cstdint>

namespace morva {

// Number of digit bytes that follow the two type bytes.
inline uint32_t decimalDigitBytes(uint32_t precision, uint32_t scale)
{
    return precision / 2 + ((precision | scale) & 1);
}

// Reads the value as mantissa * 10^-scale.  MV_ERR_OVERFLOW, with nothing
// written, when the mantissa does not fit a signed 64-bit number.
uint32_t readDecimal(const uint8_t *value, int64_t &mantissa, int8_t &scale);

} // namespace morva
