/*
 * Converts a Message into a NATS message and NATS headers back into fields. Each field travels as
 * one header whose value starts with a kind letter and a colon, from which decodeField picks the
 * setter. encodeMessage also copies the body, whereas decodeFields reads headers only. The
 * kFieldTo field is left out of the headers.
 */
#include "mq/message_codec.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace w6::mq {
namespace {

bool validHeaderName(std::string_view name)
{
    if (name.empty() || name.size() > 256)
        return false;
    for (char c : name) {
        // Bytes above 0x7F fail whether char is signed (negative, so below the blank) or unsigned
        // (above '~').
        if (c <= ' ' || c > '~' || c == ':')
            return false;
    }
    return true;
}

bool plainText(std::string_view text)
{
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass instead of comparing as negative.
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
        // Control characters or outer blanks force Base64: " a" becomes "b:IGE=".
        return "b:" + encodeBase64(field.bytes.data(), field.bytes.size());
    }
    case Message::FieldKind::UInt32:
        return "u:" + std::to_string(field.bits());
    case Message::FieldKind::Int32:
        // The cast brings the sign back: bits 0xFFFFFFFF are written as "i:-1".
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
    // The whole text must be consumed, so "12x" is refused, as is 4294967296 for a uint32_t, which
    // is out of range.
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

void decodeField(Message &message, const char *name, std::string_view value)
{
    // Headers without a kind prefix are skipped. A bare "s:" passes and sets an empty text, while
    // a bare "u:" fails in readInteger and sets nothing.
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

uint32_t encodeMessage(const Message &message, const char *subject, const char *reply, natsMsg **out)
{
    // Names are checked before anything is allocated; on every error `*out` stays untouched.
    for (const Message::Field &field : message.fields()) {
        if (field.name != kFieldTo && !validHeaderName(field.name))
            return W6ERR_INVALID_ARGUMENT;
    }
    natsMsg *nats = nullptr;
    const char *body = reinterpret_cast<const char *>(message.bodyData());
    if (natsMsg_Create(&nats, subject, reply, body, static_cast<int>(message.bodySize())) != NATS_OK)
        return W6ERR_NO_MEMORY;
    // Frees the half-built message if a header cannot be set; on success release() passes
    // ownership to the caller.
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
    // Only the array is the caller's to free; the key strings belong to the message.
    free(static_cast<void *>(keys));
}

} // namespace w6::mq
