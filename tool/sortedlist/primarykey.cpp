#include "primarykey.h"

#include "../codecs/fieldcodecs.h"
#include "fieldvalues.h"

#include <morva.h>

#include <algorithm>
#include <cstring>

namespace glintor {
namespace {

template <typename T>
int threeWay(T a, T b)
{
    return (a > b) - (a < b);
}

char upperLetter(const std::string &type)
{
    if (type.empty())
        return '\0';
    const char c = type[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int compareText(const uint8_t *a, const uint8_t *b, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return static_cast<int>(a[i]) - static_cast<int>(b[i]);
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

int64_t mantissa(const uint8_t *value)
{
    int64_t m = 0;
    int8_t scale = 0;
    // A decimal the library cannot read compares as zero.
    if (mv_bcd_get(value, &m, &scale) != MV_ERR_OK)
        return 0;
    return m;
}

} // namespace

TPrimaryKey::Compiled TPrimaryKey::compile(const TKeyField &field)
{
    Compiled c{Kind::Equal, 0, field.Size, field.Offset};
    switch (upperLetter(field.FieldType)) {
    case 'C': c.kind = Kind::Text; break;
    case 'I':
    case 'U': {
        // ReadInt reads only these widths; any other compares as equal.
        const std::string digits = field.FieldType.substr(1);
        const uint32_t w = digits == "1" ? 1 : digits == "2" ? 2 : digits == "4" ? 4 : digits == "8" ? 8 : 0;
        if (w != 0) {
            c.kind = upperLetter(field.FieldType) == 'I' ? Kind::Signed : Kind::Unsigned;
            c.width = w;
        }
        break;
    }
    case 'D': c.kind = Kind::Decimal; break;
    case 'T': c.kind = Kind::Time; break;
    default: break;
    }
    return c;
}

// Values are compared by their true order, not by the sign of a wrapped
// difference: a wrapped difference misorders values more than 2^63 apart,
// and a table sorted by such an order loses rows to the binary search.
int TPrimaryKey::compareField(const Compiled &field, const uint8_t *a, const uint8_t *b)
{
    const uint8_t *va = a + field.offset;
    const uint8_t *vb = b + field.offset;
    switch (field.kind) {
    case Kind::Text: return compareText(va, vb, field.size);
    case Kind::Signed: return threeWay(LoadSigned(va, field.width), LoadSigned(vb, field.width));
    case Kind::Unsigned: return threeWay(LoadUnsigned(va, field.width), LoadUnsigned(vb, field.width));
    case Kind::Decimal: return threeWay(mantissa(va), mantissa(vb));
    case Kind::Time: return threeWay(TimeToNumber(va), TimeToNumber(vb));
    case Kind::Equal: return 0;
    }
    return 0;
}

uint64_t TPrimaryKey::hashField(const Compiled &field, const uint8_t *row, uint64_t hash)
{
    const uint8_t *value = row + field.offset;
    auto mixIn = [&hash](uint64_t v) { hash = (hash ^ v) * 0x100000001b3ULL; };
    switch (field.kind) {
    case Kind::Text: {
        const size_t length = strnlen(reinterpret_cast<const char *>(value), field.size);
        for (size_t i = 0; i < length; ++i)
            mixIn(value[i]);
        mixIn(0x100); // the end, so "A" then "B" differs from "AB" then ""
        break;
    }
    case Kind::Signed: mixIn(static_cast<uint64_t>(LoadSigned(value, field.width))); break;
    case Kind::Unsigned: mixIn(LoadUnsigned(value, field.width)); break;
    case Kind::Decimal: mixIn(static_cast<uint64_t>(mantissa(value))); break;
    case Kind::Time: mixIn(TimeToNumber(value)); break;
    case Kind::Equal: break;
    }
    return hash;
}

uint64_t TPrimaryKey::Hash(const uint8_t *row) const
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const Compiled &field : compiled_)
        hash = hashField(field, row, hash);
    // The multiplications carry low bits up only: the high ones are folded
    // down, as a table is addressed by the low bits.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

bool TPrimaryKey::Equal(const uint8_t *a, const uint8_t *b) const
{
    for (const Compiled &field : compiled_)
        if (compareField(field, a, b) != 0)
            return false;
    return true;
}

int TPrimaryKey::Compare(const uint8_t *a, const uint8_t *b) const
{
    size_t n = compiled_.size();
    if (Limit >= 0)
        n = std::min(n, static_cast<size_t>(Limit));
    for (size_t i = 0; i < n; ++i) {
        if (const int c = compareField(compiled_[i], a, b); c != 0)
            return c;
    }
    return 0;
}

void TPrimaryKey::AddField(const std::string &type, uint32_t size, uint32_t offset)
{
    fields_.push_back({type, size, offset});
    compiled_.push_back(compile(fields_.back()));
}
TKeyField TPrimaryKey::Field(size_t index) const
{
    return index < fields_.size() ? fields_[index] : TKeyField{};
}

} // namespace glintor
