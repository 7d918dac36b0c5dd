// The platform's message functions over w6::Message and w6::ParseCursor.
#include <cstdarg>
#include <cstring>

#include "common/fault_point.h"
#include "msg/message.h"
#include "msg/parse_cursor.h"
#include "values/call_guard.h"
#include "w6sys.h"

namespace {

// Bounds the two arrays in W6MsgParseGetPointer; a format with 65 items is refused as malformed.
constexpr int kMaxParseItems = 64;

bool validName(const char *name)
{
    // An empty name is refused like a null one.
    return name && *name;
}

// An integer field's 32 bits, or the code that says why there are none.
uint32_t fieldBits(W6HMSG msg, const char *name, uint32_t &bits)
{
    // `bits` is written only on success. Both integer kinds are accepted without a range check, so
    // reading a field set to -1 as UINT32 gives 4294967295.
    const w6::Message::Field *field = msg->field(name);
    if (!field)
        return W6ERR_MSG_NO_FIELD;
    if (!field->isInteger())
        return W6ERR_MSG_FIELD_TYPE;
    bits = field->bits();
    return W6ERR_OK;
}

} // namespace

extern "C" {

W6_API uint32_t W6MsgCreateMessage(W6HMSG *msg)
{
    W6_FAULT_POINT();
    if (!msg)
        return W6ERR_INVALID_ARGUMENT;
    // The handle is assigned only once construction has succeeded, so an allocation that throws
    // leaves *msg as it was.
    return w6::guardedCall([&]() -> uint32_t {
        *msg = new W6Msg;
        return W6ERR_OK;
    });
}

W6_API uint32_t W6MsgFreeMessage(W6HMSG msg)
{
    W6_FAULT_POINT();
    if (!msg)
        return W6ERR_INVALID_ARGUMENT;
    // Also releases an adopted body through its keeper. Pointers obtained from W6MsgGetBody or
    // W6MsgGetBinaryField end here, and parse handles on this message must not be used for reading
    // afterwards.
    delete msg;
    return W6ERR_OK;
}

W6_API uint32_t W6MsgSetBody(W6HMSG msg, const void *body, uint32_t size)
{
    W6_FAULT_POINT();
    // A null body with size 0 is valid and empties the body.
    if (!msg || (!body && size > 0))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        msg->setBody(body, size);
        return W6ERR_OK;
    });
}

W6_API uint32_t W6MsgGetBody(W6HMSG msg, const void **body, uint32_t *size)
{
    W6_FAULT_POINT();
    if (!msg || !body || !size)
        return W6ERR_INVALID_ARGUMENT;
    // The size is reported in 32 bits; a larger one fails here instead of being cut, which would
    // turn 4294967296 into 0.
    if (msg->bodySize() > UINT32_MAX)
        return W6ERR_INTERNAL;
    *body = msg->bodyData();
    *size = static_cast<uint32_t>(msg->bodySize());
    return W6ERR_OK;
}

// *length is the number of bytes wanted, not just the room in the buffer. With a body of 10 bytes,
// asking for 4 copies the first 4 and returns W6ERR_OK; asking for 12 copies nothing, sets *length
// to 10 and returns W6ERR_COMMON_REAL_SIZE_RETURNED.
W6_API uint32_t W6MsgCopyBody(W6HMSG msg, void *buffer, uint32_t *length)
{
    W6_FAULT_POINT();
    if (!msg || !length)
        return W6ERR_INVALID_ARGUMENT;
    if (msg->bodySize() > UINT32_MAX)
        return W6ERR_INTERNAL;
    // A null buffer asks for the body's length.
    if (!buffer || msg->bodySize() < *length) {
        *length = static_cast<uint32_t>(msg->bodySize());
        return W6ERR_COMMON_REAL_SIZE_RETURNED;
    }
    // An empty body may have a null pointer, which memcpy must not be given even for 0 bytes.
    if (*length > 0)
        std::memcpy(buffer, msg->bodyData(), *length);
    return W6ERR_OK;
}

W6_API uint32_t W6MsgSetFieldStr(W6HMSG msg, const char *name, const char *text)
{
    W6_FAULT_POINT();
    if (!msg || !validName(name) || !text)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        msg->setText(name, text);
        return W6ERR_OK;
    });
}

W6_API uint32_t W6MsgSetFieldUINT32(W6HMSG msg, const char *name, uint32_t value)
{
    W6_FAULT_POINT();
    if (!msg || !validName(name))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        msg->setUInt32(name, value);
        return W6ERR_OK;
    });
}

W6_API uint32_t W6MsgSetFieldINT32(W6HMSG msg, const char *name, int32_t value)
{
    W6_FAULT_POINT();
    if (!msg || !validName(name))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        msg->setInt32(name, value);
        return W6ERR_OK;
    });
}

W6_API uint32_t W6MsgSetBinaryField(W6HMSG msg, const char *name, const void *data, uint32_t size)
{
    W6_FAULT_POINT();
    // Null data with size 0 is valid and makes a field that is present but empty.
    if (!msg || !validName(name) || (!data && size > 0))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        msg->setBinary(name, data, size);
        return W6ERR_OK;
    });
}

W6_API uint32_t W6MsgCopyFieldUINT32(W6HMSG msg, const char *name, uint32_t *value)
{
    W6_FAULT_POINT();
    if (!msg || !validName(name) || !value)
        return W6ERR_INVALID_ARGUMENT;
    uint32_t bits = 0;
    uint32_t code = fieldBits(msg, name, bits);
    // On failure the caller's variable keeps its value.
    if (code == W6ERR_OK)
        *value = bits;
    return code;
}

W6_API uint32_t W6MsgCopyFieldINT32(W6HMSG msg, const char *name, int32_t *value)
{
    W6_FAULT_POINT();
    if (!msg || !validName(name) || !value)
        return W6ERR_INVALID_ARGUMENT;
    uint32_t bits = 0;
    uint32_t code = fieldBits(msg, name, bits);
    // Turns the stored bits back into a signed value: 0xFFFFFFFF becomes -1.
    if (code == W6ERR_OK)
        *value = static_cast<int32_t>(bits);
    return code;
}

// Works on a field of any kind and hands out its stored bytes: a text "ab" gives 3 bytes with its
// zero, an integer its 4 little-endian bytes. The bytes still belong to the message and must not
// be freed by the caller.
W6_API uint32_t W6MsgGetBinaryField(W6HMSG msg, const char *name, const void **data, uint32_t *size)
{
    W6_FAULT_POINT();
    if (!msg || !validName(name) || !data)
        return W6ERR_INVALID_ARGUMENT;
    const w6::Message::Field *field = msg->field(name);
    if (!field)
        return W6ERR_MSG_NO_FIELD;
    if (field->bytes.size() > UINT32_MAX)
        return W6ERR_INTERNAL;
    *data = field->bytes.data();
    // The size is optional; a caller that passes null has to know the length already.
    if (size)
        *size = static_cast<uint32_t>(field->bytes.size());
    return W6ERR_OK;
}

W6_API uint32_t W6MsgInitParse(W6HMSG msg, W6HPARSE *parse)
{
    W6_FAULT_POINT();
    if (!msg || !parse)
        return W6ERR_INVALID_ARGUMENT;
    // Each handle has its own offset starting at 0, so several can read the same message
    // independently.
    return w6::guardedCall([&]() -> uint32_t {
        *parse = new W6Parse(*msg);
        return W6ERR_OK;
    });
}

// Takes one pointer per format item, each to a variable of that item's width. The format "u2i4"
// needs two pointers and consumes 6 body bytes. The compiler cannot check the arguments against
// the format, so a missing pointer or a variable that is too small is undefined behaviour.
W6_API uint32_t W6MsgParseGetPointer(W6HPARSE parse, const char *format, ...)
{
    W6_FAULT_POINT();
    if (!parse || !format)
        return W6ERR_INVALID_ARGUMENT;
    w6::ParseItem items[kMaxParseItems];
    int count = w6::parseFormat(format, items, kMaxParseItems);
    if (count < 0)
        return W6ERR_MSG_PARSE_FORMAT;

    // Every target is checked and the whole run is bounded before anything
    // is stored, so a failing call changes neither the targets nor the cursor.
    void *targets[kMaxParseItems];
    size_t total = 0;
    va_list args;
    va_start(args, format);
    for (int i = 0; i < count; ++i) {
        targets[i] = va_arg(args, void *);
        // At most 64 items of 8 bytes add up to 512, so the sum cannot overflow.
        total += items[i].width;
    }
    va_end(args);
    // Checked after va_end, so the early return leaves no argument list open.
    for (int i = 0; i < count; ++i)
        if (!targets[i])
            return W6ERR_INVALID_ARGUMENT;

    const uint8_t *bytes = nullptr;
    // One take() for the whole run moves the cursor past all items or not at all.
    if (!parse->take(total, bytes))
        return W6ERR_MSG_PARSE_END;
    for (int i = 0; i < count; ++i) {
        w6::storeItem(items[i], bytes, targets[i]);
        bytes += items[i].width;
    }
    return W6ERR_OK;
}

W6_API uint32_t W6MsgFreeParse(W6HPARSE parse)
{
    W6_FAULT_POINT();
    if (!parse)
        return W6ERR_INVALID_ARGUMENT;
    // The cursor only points at its message, which stays alive.
    delete parse;
    return W6ERR_OK;
}

} // extern "C"
