/*
 * Turns the text of a field's value into the bytes of that field in a message record.
 * writeFieldText finds the place from the field's offset and picks a writer by the type string;
 * the width of an integer comes from the field's size. The writers parse and check the whole text
 * before they store anything, so a false return leaves the record as it was. Numbers are copied in
 * host byte order with memcpy, because a field's place need not be aligned for its type.
 */
#include "field_input.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "type_text.h"

namespace morva::cli {
namespace {

template <typename T>
bool parseNumber(std::string_view text, T &value)
{
    int base = 10;
    // A bare "0x" stays decimal and then fails on the x left over. Hexadecimal is a value and not
    // a bit pattern: 0xFF fits a uint8_t, but is out of range for an int8_t.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops quietly at the first character it cannot use, so the end has to be compared
    // too: "12a" parses 12 and is refused here.
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

template <typename T>
bool writeNumber(void *at, std::string_view text)
{
    T value{};
    if (!parseNumber(text, value))
        return false;
    std::memcpy(at, &value, sizeof value);
    return true;
}

bool writeInteger(char kind, uint32_t size, void *at, std::string_view text)
{
    switch (size) {
    case 1: return kind == 'i' ? writeNumber<int8_t>(at, text) : writeNumber<uint8_t>(at, text);
    case 2: return kind == 'i' ? writeNumber<int16_t>(at, text) : writeNumber<uint16_t>(at, text);
    case 4: return kind == 'i' ? writeNumber<int32_t>(at, text) : writeNumber<uint32_t>(at, text);
    case 8: return kind == 'i' ? writeNumber<int64_t>(at, text) : writeNumber<uint64_t>(at, text);
    default: return false;
    }
}

bool writeFloat(uint32_t size, void *at, const std::string &text)
{
    // Locale-free, so the point is a point whatever the locale; a leading
    // '+' is taken as before.
    std::string_view number = text;
    // from_chars takes no leading plus. In "+-1" the plus is left in place, so that the text is
    // refused.
    if (number.starts_with('+') && !number.starts_with("+-"))
        number.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || size != sizeof value)
        return false;
    std::memcpy(at, &value, sizeof value);
    return true;
}

// The decimal layout: scale, precision, then two digits a byte aligned on
// the decimal point, the sign in bit 7 of the first digit byte.
bool writeDecimal(const std::string &type, uint32_t size, uint8_t *at, std::string_view text)
{
    uint32_t precision = 0, scale = 0;
    if (!morva::common::readTypePrecision(std::string_view(type).substr(1), precision, scale) || scale > precision ||
        precision > 40)
        return false;
    // The whole part is padded on the left and the fraction on the right, each to full bytes. With
    // precision 5 and scale 2, wholePlaces is 4 and digitBytes is 2 + 1 = 3, so 1.5 becomes the
    // places 000150 and the bytes 0, 1, 50.
    unsigned wholePlaces = (precision - scale) + ((precision - scale) & 1u);
    unsigned digitBytes = precision / 2 + ((precision | scale) & 1u);
    if (2 + digitBytes > size || wholePlaces > 2 * digitBytes)
        return false;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Surplus digits are refused, not rounded: 1.234 fails at scale 2. Either side of the point
    // may be empty, but not both.
    if (whole.size() + fraction.size() == 0 || whole.size() > precision - scale || fraction.size() > scale)
        return false;
    std::string places(2 * digitBytes, '0');
    places.replace(wholePlaces - whole.size(), whole.size(), whole);
    places.replace(wholePlaces, fraction.size(), fraction);
    // Catches a letter, an inner sign or a second point that passed the length checks, before the
    // first byte is written.
    for (char c : places)
        if (c < '0' || c > '9')
            return false;
    at[0] = static_cast<uint8_t>(scale);
    at[1] = static_cast<uint8_t>(precision);
    for (unsigned i = 0; i < digitBytes; ++i)
        at[2 + i] = static_cast<uint8_t>((places[2 * i] - '0') * 10 + (places[2 * i + 1] - '0'));
    // A pair of digits is at most 99 (0x63), which leaves bit 7 free for the sign.
    if (negative)
        at[2] |= 0x80;
    return true;
}

bool writeTime(uint32_t size, uint8_t *at, const std::string &text)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    int consumed = 0;
    // Each %n notes how far a complete form has matched. "2024/03/05 14:30:00" gives six fields
    // and consumed 19, its full length; without the seconds there are five fields, and trailing
    // characters make the lengths differ.
    int fields = std::sscanf(text.c_str(), "%4u/%2u/%2u%n %2u:%2u:%2u%n.%3u%n", &year, &month, &day, &consumed, &hour,
                             &minute, &second, &consumed, &millisecond, &consumed);
    bool complete = (fields == 3 || fields == 6 || fields == 7) && static_cast<size_t>(consumed) == text.size();
    if (!complete || size < 10 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    auto y = static_cast<uint16_t>(year);
    auto ms = static_cast<uint16_t>(millisecond);
    std::memcpy(at, &y, 2);
    at[2] = static_cast<uint8_t>(month);
    at[3] = static_cast<uint8_t>(day);
    at[4] = static_cast<uint8_t>(hour);
    at[5] = static_cast<uint8_t>(minute);
    at[6] = static_cast<uint8_t>(second);
    at[7] = 0;
    std::memcpy(at + 8, &ms, 2);
    return true;
}

} // namespace

bool writeFieldText(const mv_field_desc_t &field, void *record, const std::string &text)
{
    auto *at = static_cast<uint8_t *>(record) + field.offset;
    std::string type = field.type != nullptr ? field.type : "";
    if (type.size() == 2 && (type[0] == 'i' || type[0] == 'u'))
        return writeInteger(type[0], field.size, at, text);
    if (type == "f")
        return writeFloat(field.size, at, text);
    if (type.empty())
        return false;
    switch (type[0]) {
    case 'c':
        // One byte is kept for the terminating zero: a field of size 8 takes up to 7 bytes.
        if (text.size() >= field.size)
            return false;
        std::memset(at, 0, field.size);
        std::memcpy(at, text.data(), text.size());
        return true;
    case 'd':
    case 's': return writeDecimal(type, field.size, at, text);
    case 't': return writeTime(field.size, at, text);
    default: return false;
    }
}

} // namespace morva::cli
