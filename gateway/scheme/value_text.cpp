#include "value_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decimal_value.h"
#include "formatter.h"
#include "morva.h"
#include "type_text.h"
#include "w6sys.h"

namespace morva {

namespace {

template <typename T>
T load(const void *value)
{
    T result;
    std::memcpy(&result, value, sizeof result);
    return result;
}

ValueKind integerKind(char sign, char width)
{
    switch (width) {
    case '1': return sign == 'i' ? ValueKind::i1 : ValueKind::u1;
    case '2': return sign == 'i' ? ValueKind::i2 : ValueKind::u2;
    case '4': return sign == 'i' ? ValueKind::i4 : ValueKind::u4;
    case '8': return sign == 'i' ? ValueKind::i8 : ValueKind::u8;
    default: return ValueKind::other;
    }
}

int formatTime(const uint8_t *time, char *buffer, size_t capacity)
{
    return format(buffer, capacity, "%04d/%02d/%02d %02d:%02d:%02d.%03d", load<uint16_t>(time), time[2], time[3],
                  time[4], time[5], time[6], load<uint16_t>(time + 8));
}

// A text field of type "c<n>" holds n characters and a terminator: reading
// stops there even when the terminator is missing.
int formatText(const char *type, const char *text, char *buffer, size_t capacity)
{
    uint32_t declared = 0;
    if (!common::readTypeNumber(type + 1, declared))
        return format(buffer, capacity, "%s", text);
    return format(buffer, capacity, "%.*s", static_cast<int>(declared + 1), text);
}

// Whether a decimal value's own type bytes stay within its type text.  The
// platform reads as many digit bytes as the value announces, and a value
// from a peer may announce more than its field holds; a type text with a
// precision and scale ("d16.5") bounds it.  A type text without them leaves
// the value's layout to the caller.
bool decimalFitsType(const char *type, const uint8_t *value)
{
    uint32_t precision = 0, scale = 0;
    if (!common::readTypePrecision(type + 1, precision, scale) || precision > UINT8_MAX || scale > UINT8_MAX)
        return true;
    return decimalDigitBytes(value[1], value[0]) <= decimalDigitBytes(precision, scale);
}

} // namespace

ValueKind valueKind(const char *type)
{
    switch (type[0]) {
    case 'i':
    case 'u':
        return type[1] && !type[2] ? integerKind(type[0], type[1]) : ValueKind::other;
    case 'f': return type[1] ? ValueKind::other : ValueKind::real;
    case 'c': return ValueKind::text;
    case 't': return ValueKind::time;
    case 'd':
    case 's': return ValueKind::decimal;
    default: return ValueKind::other;
    }
}

int formatPlainValue(ValueKind kind, const void *value, char *buffer, size_t capacity)
{
    switch (kind) {
    case ValueKind::i1: return format(buffer, capacity, "%d", load<int8_t>(value));
    case ValueKind::i2: return format(buffer, capacity, "%d", load<int16_t>(value));
    case ValueKind::i4: return format(buffer, capacity, "%d", load<int32_t>(value));
    case ValueKind::i8: return format(buffer, capacity, "%lld", static_cast<long long>(load<int64_t>(value)));
    case ValueKind::u1: return format(buffer, capacity, "%u", load<uint8_t>(value));
    case ValueKind::u2: return format(buffer, capacity, "%u", load<uint16_t>(value));
    case ValueKind::u4: return format(buffer, capacity, "%u", load<uint32_t>(value));
    case ValueKind::u8:
        return format(buffer, capacity, "%llu", static_cast<unsigned long long>(load<uint64_t>(value)));
    case ValueKind::real: return format(buffer, capacity, "%f", load<double>(value));
    case ValueKind::time: return formatTime(static_cast<const uint8_t *>(value), buffer, capacity);
    default: return -1;
    }
}

uint32_t formatValue(const char *type, const void *value, char *buffer, size_t capacity, size_t &length)
{
    int result = 0;
    switch (ValueKind kind = valueKind(type)) {
    case ValueKind::other:
        return MV_ERR_UNSUPPORTED;
    case ValueKind::text:
        result = formatText(type, static_cast<const char *>(value), buffer, capacity);
        break;
    case ValueKind::decimal: {
        if (!decimalFitsType(type, static_cast<const uint8_t *>(value)))
            return MV_ERR_INVALIDARGUMENT;
        // The platform's decimal text takes at most precision + 2 characters.
        size_t needed = static_cast<size_t>(static_cast<const uint8_t *>(value)[1]) + 3;
        if (capacity < needed) {
            length = needed;
            return MV_ERR_OK;
        }
        result = W6SysSNPrintf(buffer, capacity, "%B", value);
        break;
    }
    default:
        result = formatPlainValue(kind, value, buffer, capacity);
        break;
    }
    if (result < 0)
        return MV_ERR_INTERNAL;
    length = static_cast<size_t>(result);
    return MV_ERR_OK;
}

} // namespace morva
