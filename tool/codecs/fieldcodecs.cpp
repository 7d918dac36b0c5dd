/*
 * Converts single values between raw record bytes and integers, text, decimals and date-times. For
 * most codecs the letter of the type text must fit and the number after it gives the width; the
 * writers answer a type they do not handle with MV_ERR_INTERNAL. Time records go through
 * CivilDateTime, and the calendar functions turn that into a day number and back.
 */
#include "fieldcodecs.h"

#include "calendar.h"

#include <morva.h>

#include <cmath>
#include <cstring>

#include "type_text.h"

namespace glintor {
namespace {

char typeLetter(std::string_view type)
{
    if (type.empty())
        return '\0';
    const char c = type[0];
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of "c25"; 0 for a type text without one.
int64_t typeWidth(std::string_view type)
{
    uint32_t width = 0;
    // The empty check comes first because substr(1) throws on an empty text. A width of 0 matches
    // no case in ReadInt and WriteInt, so they fall to their defaults.
    return type.empty() || !morva::common::readTypeNumber(type.substr(1), width) ? 0 : width;
}

template <typename T>
T load(const void *value)
{
    T v;
    // Copied bytewise because a field may lie at an address not aligned for T.
    std::memcpy(&v, value, sizeof v);
    return v;
}

template <typename T>
void store(void *value, T v)
{
    std::memcpy(value, &v, sizeof v);
}

// Byte offsets of the time record.
constexpr size_t kYear = 0, kMonth = 2, kDay = 3, kHour = 4, kMinute = 5, kSecond = 6, kMillis = 8;

// Takes the bytes as they are, without a range check; EncodeDateTime does that for the callers
// that need a valid date.
CivilDateTime readTimeRecord(const void *value)
{
    const auto *b = static_cast<const uint8_t *>(value);
    CivilDateTime t;
    t.year = load<uint16_t>(b + kYear);
    t.month = b[kMonth];
    t.day = b[kDay];
    t.hour = b[kHour];
    t.minute = b[kMinute];
    t.second = b[kSecond];
    t.millisecond = load<uint16_t>(b + kMillis);
    return t;
}

} // namespace

int64_t ReadInt(std::string_view type, const void *value)
{
    const char letter = typeLetter(type);
    if (letter != 'i' && letter != 'u')
        return 0;
    const bool isSigned = letter == 'i';
    switch (typeWidth(type)) {
    case 1: return isSigned ? load<int8_t>(value) : load<uint8_t>(value);
    case 2: return isSigned ? load<int16_t>(value) : load<uint16_t>(value);
    // Without the casts the two branches would share the type uint32_t, and an i4 of -1 would come
    // back as 4294967295.
    case 4: return isSigned ? int64_t{load<int32_t>(value)} : int64_t{load<uint32_t>(value)};
    case 8: return load<int64_t>(value);
    default: return 0;
    }
}

uint32_t WriteInt(std::string_view type, void *value, int64_t number)
{
    const char letter = typeLetter(type);
    if (letter != 'i' && letter != 'u')
        return MV_ERR_INTERNAL;
    // Narrowing an unsigned value keeps its low bytes: 300 written to a width of 1 stores 44.
    const auto bits = static_cast<uint64_t>(number);
    switch (typeWidth(type)) {
    case 1: store(value, static_cast<uint8_t>(bits)); return MV_ERR_OK;
    case 2: store(value, static_cast<uint16_t>(bits)); return MV_ERR_OK;
    case 4: store(value, static_cast<uint32_t>(bits)); return MV_ERR_OK;
    case 8: store(value, bits); return MV_ERR_OK;
    default: return MV_ERR_INTERNAL;
    }
}

uint32_t WriteChars(std::string_view type, std::string_view text, void *value)
{
    if (typeLetter(type) != 'c')
        return MV_ERR_INTERNAL;
    const auto limit = static_cast<size_t>(typeWidth(type));
    // Without a zero byte find gives npos, the largest size_t, so the smaller of the other two
    // lengths wins.
    const size_t n = std::min(limit, std::min(text.size(), text.find('\0')));
    auto *out = static_cast<char *>(value);
    std::memcpy(out, text.data(), n);
    // The zero byte comes on top of the limit, so a "c25" needs room for 26 bytes.
    out[n] = '\0';
    return MV_ERR_OK;
}

std::optional<double> DecimalToFloat(const void *value)
{
    int64_t mantissa = 0;
    int8_t scale = 0;
    if (mv_bcd_get(value, &mantissa, &scale) != MV_ERR_OK)
        return std::nullopt;
    // Divided, not multiplied by a negative power: 10^-s has no exact
    // double, so 24750 * 0.01 gives 247.50000000000003 where 24750 / 100
    // gives 247.5.
    const double power = std::pow(10.0, std::abs(scale));
    // A negative scale moves the point to the right: mantissa 5 with scale -2 is 500.
    return scale >= 0 ? static_cast<double>(mantissa) / power : static_cast<double>(mantissa) * power;
}

uint32_t WriteDecimal(std::string_view type, void *value, double number)
{
    if (typeLetter(type) != 'd')
        return MV_ERR_INTERNAL;
    uint32_t typePrecision = 0, typeScale = 0;
    morva::common::readTypePrecision(type.substr(1), typePrecision, typeScale);
    const int64_t precision = typePrecision, scale = typeScale;
    auto *b = static_cast<uint8_t *>(value);
    b[0] = static_cast<uint8_t>(scale);
    b[1] = static_cast<uint8_t>(precision);
    // The digit bytes are aligned on the decimal point, so an odd scale is
    // stored with one more (zero) digit.
    const int64_t exponent = scale % 2 == 0 ? scale : scale + 1;
    // For 1.5 as "d16.5" the exponent is 6 and the scaled value 1500000. nearbyint follows the
    // current rounding mode, by default half to even.
    const double scaled = std::nearbyint(number * std::pow(10.0, static_cast<double>(exponent)));
    // Out-of-range values keep only their low digits, as the field keeps only
    // its own digit bytes; saturating keeps the conversion defined.
    const int64_t m = std::fabs(scaled) < 9.2e18 ? static_cast<int64_t>(scaled)
                                                 : (scaled < 0 ? INT64_MIN + 1 : INT64_MAX);
    // The saturated minimum is INT64_MIN + 1, so negating m cannot overflow.
    const bool negative = m < 0;
    uint64_t magnitude = negative ? static_cast<uint64_t>(-m) : static_cast<uint64_t>(m);
    // One byte holds two decimal digits, and an odd precision or scale takes one byte more:
    // "d16.5" has 8 + 1 = 9.
    const int64_t digitBytes = precision / 2 + ((precision | scale) & 1);
    // Filled from the last byte backwards, each holding a plain number from 0 to 99. 1500000 ends
    // in the bytes 1, 50, 0, 0, of which the last three are the six decimals.
    for (int64_t i = digitBytes - 1; i >= 0; --i) {
        b[2 + i] = static_cast<uint8_t>(magnitude % 100);
        magnitude /= 100;
    }
    // A digit byte goes up to 99, so its top bit is free to carry the sign.
    if (negative && digitBytes > 0)
        b[2] |= 0x80;
    return MV_ERR_OK;
}

double TimeToDateTime(const void *value)
{
    const std::optional<double> result = EncodeDateTime(readTimeRecord(value));
    if (!result)
        throw CodecError("Invalid argument to date encode");
    return *result;
}

uint64_t DateTimeNumber(const CivilDateTime &t)
{
    // Each part has its own decimal places, so the numbers sort as the times do: 5 March 2024,
    // 07:08:09.010 gives 20240305070809010.
    return static_cast<uint64_t>(t.year) * 10'000'000'000'000ull +
           static_cast<uint64_t>(t.month) * 100'000'000'000ull +
           static_cast<uint64_t>(t.day) * 1'000'000'000ull +
           static_cast<uint64_t>(t.hour) * 10'000'000ull +
           static_cast<uint64_t>(t.minute) * 100'000ull +
           static_cast<uint64_t>(t.second) * 1'000ull + static_cast<uint64_t>(t.millisecond);
}

uint64_t TimeToNumber(const void *value)
{
    // Unlike TimeToDateTime this does not validate, so a record of zeros gives 0 instead of an
    // exception.
    return DateTimeNumber(readTimeRecord(value));
}

uint32_t WriteTime(std::string_view type, unsigned parts, void *value, double dateTime)
{
    if (typeLetter(type) != 't' || (parts & (tpDate | tpTime)) == 0)
        return MV_ERR_INTERNAL;
    // Decoded before the first store, so a value out of range leaves the record untouched, even
    // when only the time is asked for.
    const std::optional<CivilDateTime> t = DecodeDateTime(dateTime);
    if (!t)
        return MV_ERR_INTERNAL;
    auto *b = static_cast<uint8_t *>(value);
    if (parts & tpDate) {
        store(b + kYear, static_cast<uint16_t>(t->year));
        b[kMonth] = static_cast<uint8_t>(t->month);
        b[kDay] = static_cast<uint8_t>(t->day);
    }
    if (parts & tpTime) {
        b[kHour] = static_cast<uint8_t>(t->hour);
        b[kMinute] = static_cast<uint8_t>(t->minute);
        b[kSecond] = static_cast<uint8_t>(t->second);
        store(b + kMillis, static_cast<uint16_t>(t->millisecond));
    }
    return MV_ERR_OK;
}

} // namespace glintor
