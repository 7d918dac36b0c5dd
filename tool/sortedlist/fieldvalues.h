// Integers of a row block's fields, read as ReadInt reads them: the signed
// ones sign-extended, the unsigned ones zero-extended, little-endian.
#pragma once

#include <cstdint>
#include <cstring>

namespace glintor {

// `width` is 1, 2, 4 or 8 (any other reads 8 bytes).
inline int64_t LoadSigned(const uint8_t *value, uint32_t width)
{
    switch (width) {
    case 1: { int8_t v; std::memcpy(&v, value, 1); return v; }
    case 2: { int16_t v; std::memcpy(&v, value, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, value, 4); return v; }
    default: { int64_t v; std::memcpy(&v, value, 8); return v; }
    }
}

// `width` is at most 8.
inline uint64_t LoadUnsigned(const uint8_t *value, uint32_t width)
{
    uint64_t v = 0;
    std::memcpy(&v, value, width);
    return v;
}

} // namespace glintor
