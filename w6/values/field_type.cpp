/*
 * Translates between type texts and FieldType values, and gives each type's size and alignment in
 * a record. Both parsing entry points lead to parseType, which first compares the whole text with
 * the fixed types and then reads a letter with its numbers; resolveFieldType also accepts a bare
 * letter whose numbers are passed separately. Numbered types go through checkNumbers before they
 * reach the caller, and typeSize relies on that, as it checks no ranges itself.
 */
#include "values/field_type.h"

#include <array>

#include "type_text.h"

namespace w6 {
namespace {

struct FixedType {
    std::string_view text;
    TypeKind kind;
};

// Used in both directions: parseType searches by text, typeText by kind. Each kind should
// therefore appear once, or typeText would give the first text only.
constexpr std::array<FixedType, 11> kFixedTypes{{
    {"i1", TypeKind::Int8},   {"i2", TypeKind::Int16},  {"i4", TypeKind::Int32},
    {"i8", TypeKind::Int64},  {"u1", TypeKind::UInt8},  {"u2", TypeKind::UInt16},
    {"u4", TypeKind::UInt32}, {"u8", TypeKind::UInt64}, {"f", TypeKind::Float},
    {"a", TypeKind::Char},    {"t", TypeKind::Time},
}};

// Returns false so that callers can report and leave in one statement; `why` may be null when the
// reason is not wanted.
bool fail(std::string *why, std::string text)
{
    if (why)
        *why = std::move(text);
    return false;
}

// typeText writes these same letters, so a change here must be made there too.
bool kindOfLetter(char letter, TypeKind &kind)
{
    switch (letter) {
    case 'c': kind = TypeKind::Text; return true;
    case 'b': kind = TypeKind::Bytes; return true;
    case 'z': kind = TypeKind::ZBytes; return true;
    case 'd': kind = TypeKind::Decimal; return true;
    case 's': kind = TypeKind::SDecimal; return true;
    default: return false;
    }
}

bool checkNumbers(FieldType &type, std::string_view text, std::string *why)
{
    if (type.isDecimal()) {
        if (type.num1 < 1 || type.num1 > kMaxDecimalPrecision)
            return fail(why, "decimal precision out of range (1 to 255) in type '" + std::string(text) + "'");
        if (type.num2 > type.num1)
            return fail(why, "decimal scale above the precision in type '" + std::string(text) + "'");
        return true;
    }
    if (type.num1 < 1 || type.num1 > kMaxTypeLength)
        return fail(why, "length out of range (1 to 1048576) in type '" + std::string(text) + "'");
    // Clears a second number that means nothing for a plain length: "c" resolved with 10 and 3
    // becomes c10 with num2 at 0.
    type.num2 = 0;
    return true;
}

// Reads the numbers that follow the letter: "<n>" or "<p>.<s>".
bool readQualifiers(std::string_view rest, FieldType &type, std::string_view text, std::string *why)
{
    if (type.isDecimal()) {
        // `rest` is the text after the letter: "16.5" for d16.5, giving num1 = 16 and num2 = 5.
        if (!morva::common::readTypePrecision(rest, type.num1, type.num2))
            return fail(why, "decimal type '" + std::string(text) + "' is not d<precision>.<scale>");
    } else if (!morva::common::readTypeNumber(rest, type.num1)) {
        return fail(why, "type '" + std::string(text) + "' needs a length");
    }
    return checkNumbers(type, text, why);
}

bool parseType(std::string_view text, bool allowBare, uint32_t num1, uint32_t num2, FieldType &type,
               std::string *why)
{
    for (const FixedType &fixed : kFixedTypes) {
        if (text == fixed.text) {
            // Fixed types ignore the numbers passed in, so "i4" resolves to zeros whatever the
            // caller supplied.
            type = FieldType{fixed.kind, 0, 0};
            return true;
        }
    }
    TypeKind kind;
    // The empty test guards text[0], and `kind` has no value until kindOfLetter returns true.
    if (text.empty() || !kindOfLetter(text[0], kind))
        return fail(why, "unknown field type '" + std::string(text) + "'");
    FieldType parsed{kind, 0, 0};
    if (text.size() == 1) {
        if (!allowBare)
            return fail(why, "type '" + std::string(text) + "' needs its numbers");
        parsed.num1 = num1;
        parsed.num2 = num2;
        if (!checkNumbers(parsed, text, why))
            return false;
    } else if (!readQualifiers(text.substr(1), parsed, text, why)) {
        return false;
    }
    // Assigned only once everything has passed, so a refused text leaves the caller's `type`
    // unchanged.
    type = parsed;
    return true;
}

} // namespace

bool parseFieldType(std::string_view text, FieldType &type, std::string *why)
{
    return parseType(text, false, 0, 0, type, why);
}

bool resolveFieldType(std::string_view text, uint32_t num1, uint32_t num2, FieldType &type,
                      std::string *why)
{
    return parseType(text, true, num1, num2, type, why);
}

std::string typeText(const FieldType &type)
{
    for (const FixedType &fixed : kFixedTypes)
        if (fixed.kind == type.kind)
            return std::string(fixed.text);
    switch (type.kind) {
    case TypeKind::Text: return "c" + std::to_string(type.num1);
    case TypeKind::Bytes: return "b" + std::to_string(type.num1);
    case TypeKind::ZBytes: return "z" + std::to_string(type.num1);
    case TypeKind::Decimal: return "d" + std::to_string(type.num1) + "." + std::to_string(type.num2);
    case TypeKind::SDecimal: return "s" + std::to_string(type.num1) + "." + std::to_string(type.num2);
    default: return {};
    }
}

uint32_t typeSize(const FieldType &type)
{
    switch (type.kind) {
    case TypeKind::Int8: case TypeKind::UInt8: case TypeKind::Char: return 1;
    case TypeKind::Int16: case TypeKind::UInt16: return 2;
    case TypeKind::Int32: case TypeKind::UInt32: return 4;
    case TypeKind::Int64: case TypeKind::UInt64: case TypeKind::Float: return 8;
    case TypeKind::Time: return 10;
    // One byte more than the length, so c10 takes 11 bytes. With num1 held to 1048576 the addition
    // cannot wrap.
    case TypeKind::Text: return type.num1 + 1;
    case TypeKind::Bytes: case TypeKind::ZBytes: return type.num1;
    // Two header bytes plus the digit bytes: d16.5 takes 2 + 9 = 11.
    case TypeKind::Decimal: case TypeKind::SDecimal: return 2 + decimalDigitBytes(type.num1, type.num2);
    }
    return 0;
}

uint32_t typeAlign(const FieldType &type)
{
    switch (type.kind) {
    case TypeKind::Int16: case TypeKind::UInt16: case TypeKind::Time: return 2;
    case TypeKind::Int32: case TypeKind::UInt32: return 4;
    case TypeKind::Int64: case TypeKind::UInt64: case TypeKind::Float: return 8;
    // Byte-based types and decimals may start at any offset. The result must never be 0, because
    // checkRecordSize divides by it.
    default: return 1;
    }
}

} // namespace w6
