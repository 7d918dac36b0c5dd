#include "mq/message_codec.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace w6::mq {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool validHeaderName(std::string_view name)
{
    if (name.empty() || name.size() > 256)
        return false;
    for (char c : name) {
        if (c <= ' ' || c > '~' || c == ':')
            return false;
    }
    return true;
}

bool plainText(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < ' ' || c == 0x7F)
            return false;
    }
    // Outer blanks would be trimmed by header parsing on the other side.
    return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

std::string headerValue(const Message::Field &field)
{
    switch (field.kind) {
    case Message::FieldKind::Text: {
        std::string_view text = field.text();
        if (plainText(text))
            return "s:" + std::string(text);
        return "b:" + encodeBase64(field.bytes.data(), field.bytes.size());
    }
    case Message::FieldKind::UInt32:
        return "u:" + std::to_string(field.bits());
    case Message::FieldKind::Int32:
        return "i:" + std::to_string(static_cast<int32_t>(field.bits()));
    case Message::FieldKind::Binary:
        return "b:" + encodeBase64(field.bytes.data(), field.bytes.size());
    }
    return {};
}

template <typename T>
bool readInteger(std::string_view text, T &value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

void decodeField(Message &message, const char *name, std::string_view value)
{
    if (value.size() < 2 || value[1] != ':')
        return;
    std::string_view payload = value.substr(2);
    switch (value[0]) {
    case 's':
        message.setText(name, payload);
        return;
    case 'u': {
        uint32_t number = 0;
        if (readInteger(payload, number))
            message.setUInt32(name, number);
        return;
    }
    case 'i': {
        int32_t number = 0;
        if (readInteger(payload, number))
            message.setInt32(name, number);
        return;
    }
    case 'b': {
        std::vector<uint8_t> bytes;
        if (decodeBase64(payload, bytes))
            message.setBinary(name, std::move(bytes));
        return;
    }
    default:
        return;
    }
}

} // namespace

std::string encodeBase64(const uint8_t *data, size_t size)
{
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        uint32_t chunk = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < size)
            chunk |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < size)
            chunk |= data[i + 2];
        out += kAlphabet[(chunk >> 18) & 63];
        out += kAlphabet[(chunk >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[chunk & 63] : '=';
    }
    return out;
}

bool decodeBase64(std::string_view text, std::vector<uint8_t> &out)
{
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + static_cast<size_t>(k)];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad != 0)
                return false; // data after padding
            v[k] = base64Value(c);
            if (v[k] < 0)
                return false;
        }
        uint32_t chunk = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                         (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
        out.push_back(static_cast<uint8_t>(chunk >> 16));
        if (pad < 2)
            out.push_back(static_cast<uint8_t>(chunk >> 8));
        if (pad < 1)
            out.push_back(static_cast<uint8_t>(chunk));
    }
    return true;
}

uint32_t encodeMessage(const Message &message, const char *subject, const char *reply, natsMsg **out)
{
    for (const Message::Field &field : message.fields()) {
        if (field.name != kFieldTo && !validHeaderName(field.name))
            return W6ERR_INVALID_ARGUMENT;
    }
    natsMsg *nats = nullptr;
    const char *body = reinterpret_cast<const char *>(message.bodyData());
    if (natsMsg_Create(&nats, subject, reply, body, static_cast<int>(message.bodySize())) != NATS_OK)
        return W6ERR_NO_MEMORY;
    std::unique_ptr<natsMsg, void (*)(natsMsg *)> guard(nats, natsMsg_Destroy);
    for (const Message::Field &field : message.fields()) {
        if (field.name == kFieldTo)
            continue;
        if (natsMsgHeader_Set(nats, field.name.c_str(), headerValue(field).c_str()) != NATS_OK)
            return W6ERR_NO_MEMORY;
    }
    *out = guard.release();
    return W6ERR_OK;
}

void decodeFields(natsMsg *nats, Message &message)
{
    const char **keys = nullptr;
    int count = 0;
    if (natsMsgHeader_Keys(nats, &keys, &count) != NATS_OK)
        return; // no headers
    for (int i = 0; i < count; ++i) {
        const char *value = nullptr;
        if (natsMsgHeader_Get(nats, keys[i], &value) == NATS_OK && value != nullptr)
            decodeField(message, keys[i], value);
    }
    free(static_cast<void *>(keys));
}

} // namespace w6::mq
