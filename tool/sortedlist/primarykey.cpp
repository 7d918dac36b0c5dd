#include "primarykey.h"

#include "../codecs/fieldcodecs.h"

#include <morva.h>

#include <algorithm>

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

// Values are compared by their true order, not by the sign of a wrapped
// difference: a wrapped difference misorders values more than 2^63 apart,
// and a table sorted by such an order loses rows to the binary search.
int compareField(const TKeyField &field, const uint8_t *a, const uint8_t *b)
{
    const uint8_t *va = a + field.Offset;
    const uint8_t *vb = b + field.Offset;
    switch (upperLetter(field.FieldType)) {
    case 'C': return compareText(va, vb, field.Size);
    case 'I': return threeWay(ReadInt(field.FieldType, va), ReadInt(field.FieldType, vb));
    case 'U':
        return threeWay(static_cast<uint64_t>(ReadInt(field.FieldType, va)),
                        static_cast<uint64_t>(ReadInt(field.FieldType, vb)));
    case 'D': return threeWay(mantissa(va), mantissa(vb));
    case 'T': return threeWay(TimeToNumber(va), TimeToNumber(vb));
    default: return 0;
    }
}

} // namespace

int TPrimaryKey::Compare(const uint8_t *a, const uint8_t *b) const
{
    size_t n = fields_.size();
    if (Limit >= 0)
        n = std::min(n, static_cast<size_t>(Limit));
    for (size_t i = 0; i < n; ++i) {
        if (const int c = compareField(fields_[i], a, b); c != 0)
            return c;
    }
    return 0;
}

void TPrimaryKey::AddField(const std::string &type, uint32_t size, uint32_t offset)
{
    fields_.push_back({type, size, offset});
}

TKeyField TPrimaryKey::Field(size_t index) const
{
    return index < fields_.size() ? fields_[index] : TKeyField{};
}

} // namespace glintor
