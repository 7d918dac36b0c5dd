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
    std::vector<char> buffer(128);
    auto size = static_cast<uint32_t>(buffer.size());
    uint32_t code = call(buffer.data(), &size);
    if (code == MV_ERR_BUFFERTOOSMALL) {
        buffer.resize(size);
        code = call(buffer.data(), &size);
    }
    if (code != MV_ERR_OK)
        return std::nullopt;
    return std::string(buffer.data());
}

template <typename T>
T readValue(const void *at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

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

Json fieldJson(const mv_field_desc_t &field, const void *record)
{
    const void *at = static_cast<const uint8_t *>(record) + field.offset;
    std::string_view type = field.type != nullptr ? field.type : "";
    if (type.size() == 2 && (type[0] == 'i' || type[0] == 'u'))
        return integerJson(type[0], field.size, at);
    if (type == "f")
        return readValue<double>(at);
    std::optional<std::string> text = fieldText(field, record);
    if (!type.empty() && (type[0] == 'd' || type[0] == 's'))
        return decimalJson(at, text);
    if (text)
        return *text;
    return hexText(at, field.size);
}

Json recordJson(const mv_message_desc_t &message, const void *record, const uint8_t *nulls,
                                  size_t numNulls)
{
    Json fields = Json::object();
    size_t number = 0;
    for (const mv_field_desc_t *field = message.fields; field != nullptr; field = field->next, ++number) {
        uint8_t indicator = nulls != nullptr && number < numNulls ? nulls[number] : MV_NULL_VALUE;
        if (indicator == MV_NULL_UNDEFINED)
            continue;
        fields[field->name] = indicator == MV_NULL_NULL ? Json(nullptr) : fieldJson(*field, record);
    }
    return fields;
}

const mv_message_desc_t *messageAt(const mv_scheme_desc_t *scheme, size_t index)
{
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
    return text.value_or("");
}

} // namespace morva::cli
