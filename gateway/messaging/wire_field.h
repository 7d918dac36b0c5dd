// How the binary body format carries one field, by the first letter of its
// type text and, for integers, the second.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "morva.h"
#include "w6sys.h"

namespace morva {

enum class WireKind { integer, skipped, text, bytes, decimal, time, unsupported };

struct WireField {
    WireKind kind = WireKind::unsupported;
    uint32_t width = 0; // bytes of an integer
};

// Time values carry 10 bytes in the data area and 9 on the wire (the unused
// byte 7 stays home).
constexpr size_t kTimeDataSize = 10;
constexpr size_t kTimeWireSize = 9;
constexpr size_t kLengthPrefixSize = 4;

inline WireField wireFieldOf(const char *type)
{
    if (!type)
        return {};
    switch (type[0]) {
    case 'i':
    case 'u':
        switch (type[1]) {
        case '1': return {WireKind::integer, 1};
        case '2': return {WireKind::integer, 2};
        case '4': return {WireKind::integer, 4};
        case '8': return {WireKind::integer, 8};
        default: return {WireKind::skipped, 0};
        }
    case 'c': return {WireKind::text, 0};
    case 'b': return {WireKind::bytes, 0};
    case 'd':
    case 's': return {WireKind::decimal, 0};
    case 't': return {WireKind::time, 0};
    default: return {};
    }
}

// Bytes of the decimal value at `value` on the wire, from its type word
// (precision high, scale low); 0 for a value without precision.
inline size_t decimalWireLength(const unsigned char *value)
{
    uint16_t typeWord = W6BCDIIGetType(value);
    uint32_t precision = typeWord >> 8;
    uint32_t scale = typeWord & 0xFF;
    return precision == 0 ? 0 : 2 + precision / 2 + ((precision | scale) & 1);
}

// Whether every byte of the data area that the field's value touches lies
// inside a data area of `dataSize` bytes.
inline bool fieldInsideData(const mv_field_desc_t &field, const WireField &wire, size_t dataSize)
{
    size_t extent = field.size;
    if (wire.kind == WireKind::integer)
        extent = std::max<size_t>(extent, wire.width);
    else if (wire.kind == WireKind::time)
        extent = std::max(extent, kTimeDataSize);
    return field.offset <= dataSize && extent <= dataSize - field.offset;
}

} // namespace morva
