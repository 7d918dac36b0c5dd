// Field types of schemes and records: the type texts ("i4", "c25", "d16.5",
// "t", ...), the two numbers that qualify them, and the size and alignment
// of a value of each type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace w6 {

// The type letter (and width for integers) of a field type.
enum class TypeKind : uint8_t {
    Int8, Int16, Int32, Int64,
    UInt8, UInt16, UInt32, UInt64,
    Float,   // "f": 64-bit floating point
    Char,    // "a": one byte
    Time,    // "t": the 10-byte time form
    Text,    // "c<n>": n characters and a terminating zero
    Bytes,   // "b<n>": n bytes
    ZBytes,  // "z<n>": n bytes
    Decimal, // "d<p>.<s>": packed decimal
    SDecimal // "s<p>.<s>": packed decimal, same layout as "d"
};

// A parsed field type.  For "c", "b" and "z" num1 is n and num2 is 0; for
// "d" and "s" num1 is the precision p and num2 the scale s; the other types
// have no qualifying numbers (both 0).
struct FieldType {
    TypeKind kind = TypeKind::Int8;
    uint32_t num1 = 0;
    uint32_t num2 = 0;

    bool operator==(const FieldType &) const = default;

    bool isInteger() const { return kind <= TypeKind::UInt64; }
    bool isSigned() const { return kind <= TypeKind::Int64; }
    bool isDecimal() const { return kind == TypeKind::Decimal || kind == TypeKind::SDecimal; }
};

// Largest n of "c<n>", "b<n>", "z<n>"; keeps every record size far below 4 GiB.
inline constexpr uint32_t kMaxTypeLength = 1u << 20;
// Largest decimal precision: the precision travels in one byte of the value.
inline constexpr uint32_t kMaxDecimalPrecision = 255;

// Parses a complete type text such as "i8", "c25" or "d16.5".  False (with
// a reason) for an unknown letter, missing or malformed numbers, or numbers
// out of range (n from 1 to kMaxTypeLength, 1 <= p <= 255, s <= p).
bool parseFieldType(std::string_view text, FieldType &type, std::string *why = nullptr);

// Parses a type text as the platform functions get it: the text names the
// type; a bare "c", "b", "z", "d" or "s" takes its numbers from num1/num2,
// a text that carries its numbers ("c25", "d16.5") uses those.
bool resolveFieldType(std::string_view text, uint32_t num1, uint32_t num2, FieldType &type,
                      std::string *why = nullptr);

// The canonical type text: "i4", "c25", "d16.5".
std::string typeText(const FieldType &type);

// Size in bytes of a value of the type, and its alignment (at least 1).
uint32_t typeSize(const FieldType &type);
uint32_t typeAlign(const FieldType &type);

// Number of digit bytes of a decimal of precision p and scale s.
inline uint32_t decimalDigitBytes(uint32_t precision, uint32_t scale)
{
    return precision / 2 + ((precision | scale) & 1u);
}

} // namespace w6
