/*
 * Turns the raw bytes of a record into text and JSON by following the linked lists of message and
 * field descriptors. recordJson walks the fields and hands values to fieldJson, which reads
 * integers and doubles straight from memory and gets the other types through fieldText. Text that
 * fails validUtf8 goes through escapedText; both functions step with sequenceLength, so they agree
 * on what is well formed. No state is kept between calls. The caller must pass a record whose
 * layout matches the descriptors, since offsets are followed without a bounds check.
 */
#include "record_format.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace morva::cli {
namespace {

// Calls a text function of the library with the buffer protocol of the
// header: a first try in a small buffer, a second in one of the size asked.
template <typename Call>
std::optional<std::string> libraryText(Call call)
{
    // `size` goes in as the capacity and, when the call answers too small, comes back as the size
    // needed. There is one retry: if the second call also fails, for whatever reason, the result
    // is nullopt.
    std::vector<char> buffer(128);
    auto size = static_cast<uint32_t>(buffer.size());
    uint32_t code = call(buffer.data(), &size);
    if (code == MV_ERR_BUFFERTOOSMALL) {
        buffer.resize(size);
        code = call(buffer.data(), &size);
    }
    if (code != MV_ERR_OK)
        return std::nullopt;
    // The string ends at the first NUL in the buffer; the returned size is not used for its
    // length.
    return std::string(buffer.data());
}

template <typename T>
T readValue(const void *at)
{
    // Copying the bytes works at any offset, while reading through a cast pointer would need `at`
    // to be aligned for T.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A kind other than 'i' is read as unsigned, and a size other than 1, 2, 4 or 8 falls out of the
// switch and gives JSON null.
Json integerJson(char kind, uint32_t size, const void *at)
{
    if (kind == 'i') {
        switch (size) {
        case 1: return readValue<int8_t>(at);
        case 2: return readValue<int16_t>(at);
        case 4: return readValue<int32_t>(at);
        case 8: return readValue<int64_t>(at);
        }
    } else {
        switch (size) {
        case 1: return readValue<uint8_t>(at);
        case 2: return readValue<uint16_t>(at);
        case 4: return readValue<uint32_t>(at);
        case 8: return readValue<uint64_t>(at);
        }
    }
    return nullptr;
}

unsigned significantDigits(int64_t mantissa)
{
    // The negation is done in unsigned arithmetic because the smallest int64_t has no positive
    // counterpart: -9223372036854775808 gives the magnitude 9223372036854775808. A mantissa of 0
    // counts as 0 digits.
    uint64_t magnitude = mantissa < 0 ? 0 - static_cast<uint64_t>(mantissa) : static_cast<uint64_t>(mantissa);
    unsigned digits = 0;
    for (; magnitude != 0; magnitude /= 10)
        ++digits;
    return digits;
}

Json decimalJson(const void *at, const std::optional<std::string> &text)
{
    int64_t mantissa = 0;
    int8_t scale = 0;
    double number = 0;
    // A double can carry 15 decimal digits and give them back. The mantissa 123456789012345
    // passes; 1234567890123456 has 16 digits, so the value goes out as a string. `text` is tested
    // before it is dereferenced, and a failure of any condition falls back to the text, or to null
    // without one.
    if (mv_bcd_get(at, &mantissa, &scale) == MV_ERR_OK && significantDigits(mantissa) <= 15 && text &&
        std::from_chars(text->data(), text->data() + text->size(), number).ec == std::errc())
        return number;
    return text ? Json(*text) : Json(nullptr);
}

} // namespace

std::optional<std::string> fieldText(const mv_field_desc_t &field, const void *record)
{
    const void *at = static_cast<const uint8_t *>(record) + field.offset;
    return libraryText([&](char *buffer, uint32_t *size) { return mv_getstr(field.type, at, buffer, size); });
}

std::string hexText(const void *data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = static_cast<const uint8_t *>(data)[i];
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

Json fieldJson(const mv_field_desc_t &field, const void *record, bool *escaped)
{
    const void *at = static_cast<const uint8_t *>(record) + field.offset;
    // A string_view cannot be made from a null pointer, so a missing type becomes an empty one
    // that matches none of the type tests below.
    std::string_view type = field.type != nullptr ? field.type : "";
    // The width comes from field.size; the second character of the type name is not looked at.
    if (type.size() == 2 && (type[0] == 'i' || type[0] == 'u'))
        return integerJson(type[0], field.size, at);
    if (type == "f")
        return readValue<double>(at);
    // Fetched before the decimal test because decimalJson needs the text both to parse the number
    // and as its fallback.
    std::optional<std::string> text = fieldText(field, record);
    if (!type.empty() && (type[0] == 'd' || type[0] == 's'))
        return decimalJson(at, text);
    if (!text)
        return hexText(at, field.size);
    if (validUtf8(*text))
        return *text;
    // The flag matters to a reader: well-formed text is returned with its backslashes untouched,
    // so only flagged text may be unescaped.
    if (escaped != nullptr)
        *escaped = true;
    return escapedText(*text);
}

Json recordJson(const mv_message_desc_t &message, const void *record, const uint8_t *nulls, size_t numNulls,
                std::vector<std::string> *escaped)
{
    Json fields = Json::object();
    size_t number = 0;
    // `number` advances in the loop header so that it stays in step with `nulls` even when an
    // undefined field is skipped.
    for (const mv_field_desc_t *field = message.fields; field != nullptr; field = field->next, ++number) {
        // Without an indicator a field counts as having a value. With numNulls 3 and five fields,
        // the last two are read from the record.
        uint8_t indicator = nulls != nullptr && number < numNulls ? nulls[number] : MV_NULL_VALUE;
        if (indicator == MV_NULL_UNDEFINED)
            continue;
        bool wasEscaped = false;
        fields[field->name] = indicator == MV_NULL_NULL ? Json(nullptr) : fieldJson(*field, record, &wasEscaped);
        if (wasEscaped && escaped != nullptr)
            escaped->push_back(field->name);
    }
    return fields;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when
// none starts there.
size_t sequenceLength(std::string_view text)
{
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. `text` must
    // not be empty, which both callers ensure in their loop conditions.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    // The bounds test makes a sequence cut off by the end of the text count as malformed instead
    // of reading past it.
    auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms, so they fall through to the final 0, as do stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        // No overlong forms (F0 80..8F) and nothing beyond U+10FFFF (F4 90..).
        if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

bool validUtf8(std::string_view text)
{
    while (!text.empty()) {
        size_t length = sequenceLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string escapedText(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    while (!text.empty()) {
        size_t length = sequenceLength(text);
        // One bad byte is escaped at a time and decoding resumes at the next one, so the bytes C3
        // 41 become \xc3A and the valid A survives.
        if (length == 0) {
            auto byte = static_cast<uint8_t>(text[0]);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
            length = 1;
        } else if (text[0] == '\\') {
            // Without the doubling, a literal \x41 in the text could not be told from an escaped
            // byte.
            out += "\\\\";
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string jsonLine(const Json &value)
{
    // An indent of -1 keeps the output on one line. The default error handler would throw on a
    // string that is not UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const mv_message_desc_t *messageAt(const mv_scheme_desc_t *scheme, size_t index)
{
    // Index 0 is the first message. A null scheme or an index past the end of the list gives null.
    const mv_message_desc_t *message = scheme != nullptr ? scheme->messages : nullptr;
    for (; message != nullptr && index > 0; --index)
        message = message->next;
    return message;
}

const mv_message_desc_t *messageNamed(const mv_scheme_desc_t *scheme, std::string_view name)
{
    for (const mv_message_desc_t *m = scheme != nullptr ? scheme->messages : nullptr; m != nullptr; m = m->next)
        if (m->name != nullptr && name == m->name)
            return m;
    return nullptr;
}

const mv_field_desc_t *fieldNamed(const mv_message_desc_t &message, std::string_view name)
{
    for (const mv_field_desc_t *f = message.fields; f != nullptr; f = f->next)
        if (f->name != nullptr && name == f->name)
            return f;
    return nullptr;
}

std::string dumpText(const mv_msg_t &msg, const mv_scheme_desc_t *scheme)
{
    auto text = libraryText([&](char *buffer, uint32_t *size) { return mv_msg_dump(&msg, scheme, buffer, size); });
    // A failed dump is returned as an empty string, so callers cannot tell it from a dump that is
    // empty.
    return text.value_or("");
}

} // namespace morva::cli
