/*
 * Turns a text into the bytes of a record value. valueFromText checks the room, has convert build
 * the value in a zero-filled buffer, and copies it to the destination only when the whole text was
 * accepted. convert picks a reader by type; a reader may fail with some bytes already written,
 * which the separate buffer keeps from the caller.
 */
#include "values/value_text.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "values/decimal.h"
#include "values/time_value.h"
#include "w6sys.h"

namespace w6 {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads an unsigned magnitude: decimal digits, or "0x" and hexadecimal digits.
bool readMagnitude(std::string_view text, uint64_t &value)
{
    unsigned base = 10;
    // A bare "0x" is too short to count as a prefix and is then refused as decimal because of the
    // "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        int digit = hexValue(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            return false;
        // Tested before the step, since the product could wrap. For 18446744073709551615 the last
        // digit 5 meets 1844674407370955161, which equals (max - 5) / 10 and passes; a last digit
        // 6 lowers that limit by one and is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - static_cast<unsigned>(digit)) / base)
            return false;
        value = value * base + static_cast<unsigned>(digit);
    }
    return true;
}

// Reads an integer of `type` into its bit pattern; false when the text is
// malformed or the value does not fit the width.
bool readInteger(const FieldType &type, std::string_view text, uint64_t &bits, int64_t &number)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    uint64_t magnitude;
    if (!readMagnitude(text, magnitude))
        return false;
    uint32_t width = typeSize(type) * 8;
    if (type.isSigned()) {
        // For "i1" the limit is 128: "-128" passes and "128" does not. "0xFF" is refused as well,
        // because hexadecimal digits give a magnitude, not a bit pattern.
        uint64_t limit = uint64_t{1} << (width - 1); // |minimum|; maximum is limit - 1
        if (negative ? magnitude > limit : magnitude >= limit)
            return false;
        // Negated as unsigned, because negating the magnitude of the smallest 64-bit number as a
        // signed value would overflow.
        number = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        bits = static_cast<uint64_t>(number);
    } else {
        if (negative && magnitude != 0)
            return false;
        // Shifting a 64-bit value by 64 is undefined, and at that width the magnitude fits anyway.
        if (width < 64 && magnitude >> width)
            return false;
        bits = magnitude;
        number = static_cast<int64_t>(magnitude);
    }
    return true;
}

// The "C" locale, made once: texts of schemes and messages always write
// the point, whatever locale the program set for itself.
locale_t plainLocale()
{
    static const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return plain;
}

bool readFloat(std::string_view text, double &value)
{
    if (text.empty() || text.size() > 512)
        return false;
    std::string copy(text);
    char *end = nullptr;
    // Cleared first, because a successful strtod_l leaves an old ERANGE in place.
    errno = 0;
    value = strtod_l(copy.c_str(), &end, plainLocale());
    // Refuses trailing characters, and also a zero byte inside the text, where strtod_l stops
    // early.
    if (end != copy.c_str() + copy.size())
        return false;
    // Overflow to infinity is refused; gradual underflow is a fine value.
    return !(errno == ERANGE && std::isinf(value));
}

bool readHexBytes(std::string_view text, uint32_t capacity, uint8_t *out)
{
    // Fewer pairs than the capacity are fine: the bytes after them keep the caller's zeros.
    if (text.size() % 2 != 0 || text.size() / 2 > capacity)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hexValue(text[i]);
        int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

// Builds the value in `value` (size bytes, zero-filled by the caller).
bool convert(const FieldType &type, std::string_view text, uint8_t *value, int64_t &number)
{
    if (type.isInteger()) {
        uint64_t bits;
        if (!readInteger(type, text, bits, number))
            return false;
        // Lowest byte first: -2 as an "i2" becomes FE FF.
        for (uint32_t i = 0; i < typeSize(type); ++i)
            value[i] = static_cast<uint8_t>(bits >> (8 * i));
        return true;
    }
    switch (type.kind) {
    case TypeKind::Float: {
        double d;
        if (!readFloat(text, d))
            return false;
        std::memcpy(value, &d, sizeof d);
        return true;
    }
    case TypeKind::Char:
        if (text.size() > 1)
            return false;
        value[0] = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
        return true;
    case TypeKind::Time: {
        TimeValue time;
        if (!timeFromText(text, time))
            return false;
        encodeTime(time, value);
        return true;
    }
    case TypeKind::Text:
        // With at most num1 characters, the last of the num1 + 1 bytes stays zero and ends the
        // text. A zero inside the text would end it sooner, so it is refused.
        if (text.size() > type.num1 || text.find('\0') != std::string_view::npos)
            return false;
        std::memcpy(value, text.data(), text.size());
        return true;
    case TypeKind::Bytes:
    case TypeKind::ZBytes:
        return readHexBytes(text, type.num1, value);
    case TypeKind::Decimal:
    case TypeKind::SDecimal:
        return decimalFromText(text, type.num1, type.num2, value);
    default:
        return false;
    }
}

} // namespace

uint32_t valueFromText(const FieldType &type, std::string_view text, void *dst, uint32_t capacity,
                       uint32_t &written, int64_t *int_value)
{
    uint32_t size = typeSize(type);
    // Checked before parsing, so a short buffer is reported even when the text is bad too.
    if (capacity < size) {
        written = size;
        return W6ERR_BUFFER_TOO_SMALL;
    }
    // Built aside so that a refused text leaves the destination untouched.
    std::string value(size, '\0');
    int64_t number = 0;
    if (!convert(type, text, reinterpret_cast<uint8_t *>(value.data()), number))
        return W6ERR_SCHEME_BAD_VALUE;
    std::memcpy(dst, value.data(), size);
    written = size;
    if (int_value && type.isInteger())
        *int_value = number;
    return W6ERR_OK;
}

} // namespace w6
