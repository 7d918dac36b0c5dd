/*
 * Keeps named fields in a vector searched from the front, and a body seen through one pointer and
 * size whether the message owns the bytes or borrows them. The field setters find or append their
 * entry through slot() and then write its kind and bytes. Every body change passes through
 * clearBody(), which releases the previous storage or keeper before the new bytes are recorded.
 */
#include "msg/message.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace w6 {
namespace {

// Writes the 4 little-endian bytes into `bytes`, reusing its storage: a
// field set again on every send costs no allocation.
void storeInteger(std::vector<uint8_t> &bytes, uint32_t bits)
{
    // The shifts fix the byte order whatever the host uses: 0x01020304 is stored as 04 03 02 01.
    bytes.resize(4);
    bytes[0] = static_cast<uint8_t>(bits);
    bytes[1] = static_cast<uint8_t>(bits >> 8);
    bytes[2] = static_cast<uint8_t>(bits >> 16);
    bytes[3] = static_cast<uint8_t>(bits >> 24);
}

} // namespace

std::string_view Message::Field::text() const
{
    // The empty check keeps size() - 1 below from wrapping around.
    if (kind != FieldKind::Text || bytes.empty())
        return {};
    return std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size() - 1);
}

uint32_t Message::Field::bits() const
{
    if (!isInteger() || bytes.size() != 4)
        return 0;
    // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The reference holds only until a field is added or removed, as either can move the elements of
// fields_.
Message::Field &Message::slot(std::string_view name)
{
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field &f) { return f.name == name; });
    if (it != fields_.end())
        return *it;
    // A new field starts as Binary, so setText() never takes it for an unchanged empty text and
    // still stores the terminating zero.
    fields_.push_back(Field{std::string(name), FieldKind::Binary, {}});
    return fields_.back();
}

void Message::setText(std::string_view name, std::string_view text)
{
    // Without a zero, find() gives npos and substr() keeps the whole text.
    text = text.substr(0, text.find('\0'));
    Field &field = slot(name);
    // `text` may point into this very field: the bytes are taken before its
    // storage is touched, and a text set again unchanged costs nothing.
    if (field.kind == FieldKind::Text && field.text() == text)
        return;
    // The extra byte is already zero and ends the text: "ab" takes 3 bytes.
    std::vector<uint8_t> bytes(text.size() + 1, 0);
    std::memcpy(bytes.data(), text.data(), text.size());
    field.kind = FieldKind::Text;
    field.bytes = std::move(bytes);
}

void Message::setUInt32(std::string_view name, uint32_t value)
{
    Field &field = slot(name);
    field.kind = FieldKind::UInt32;
    storeInteger(field.bytes, value);
}

void Message::setInt32(std::string_view name, int32_t value)
{
    Field &field = slot(name);
    field.kind = FieldKind::Int32;
    // The cast keeps the bit pattern: -1 is stored as four FF bytes.
    storeInteger(field.bytes, static_cast<uint32_t>(value));
}

void Message::setBinary(std::string_view name, const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    // The bytes are copied before slot() runs, so `data` may point into a field of this message.
    // With size 0 the field exists but holds no bytes.
    setBinary(name, size ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>());
}

void Message::setBinary(std::string_view name, std::vector<uint8_t> &&data)
{
    Field &field = slot(name);
    field.kind = FieldKind::Binary;
    field.bytes = std::move(data);
}

bool Message::setRaw(std::string_view name, FieldKind kind, std::vector<uint8_t> &&bytes)
{
    switch (kind) {
    case FieldKind::UInt32:
    case FieldKind::Int32:
        if (bytes.size() != 4)
            return false;
        break;
    case FieldKind::Text:
        // The first zero must be the last byte: 61 00 passes, while 61 00 00 and 61 alone do not.
        // Empty input is tested first because end() - 1 needs an element.
        if (bytes.empty() || std::find(bytes.begin(), bytes.end(), 0) != bytes.end() - 1)
            return false;
        break;
    case FieldKind::Binary:
        break;
    }
    // The slot is looked up only after the checks, so refused bytes add no field.
    Field &field = slot(name);
    field.kind = kind;
    field.bytes = std::move(bytes);
    return true;
}

bool Message::removeField(std::string_view name)
{
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field &f) { return f.name == name; });
    if (it == fields_.end())
        return false;
    fields_.erase(it);
    return true;
}

const Message::Field *Message::field(std::string_view name) const
{
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field &f) { return f.name == name; });
    // This points at an element of fields_, so adding or removing another field can invalidate it.
    return it == fields_.end() ? nullptr : &*it;
}

void Message::clearBody()
{
    // The null deleter of an unused keeper is never called, as unique_ptr skips a null pointer.
    // clear() below keeps the capacity that setBody() reuses.
    keeper_.reset();
    ownedBody_.clear();
    bodyData_ = nullptr;
    bodySize_ = 0;
}

void Message::setBody(const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    // std::less orders unrelated pointers consistently, which a plain < does not promise. For a
    // body of 10 bytes, offsets 0 to 9 count as inside.
    std::less<const uint8_t *> before;
    bool insideBody = size != 0 && bodyData_ != nullptr && !before(bytes, bodyData_) &&
                      before(bytes, bodyData_ + bodySize_);
    if (insideBody) {
        // Copy first: `data` points into the current body.
        setBody(std::vector<uint8_t>(bytes, bytes + size));
        return;
    }
    // Otherwise the owned storage is reused: a body set on every send
    // costs no allocation once it is large enough.
    clearBody();
    ownedBody_.assign(bytes, bytes + size);
    bodyData_ = ownedBody_.empty() ? nullptr : ownedBody_.data();
    bodySize_ = ownedBody_.size();
}

void Message::setBody(std::vector<uint8_t> &&body)
{
    clearBody();
    ownedBody_ = std::move(body);
    bodyData_ = ownedBody_.empty() ? nullptr : ownedBody_.data();
    bodySize_ = ownedBody_.size();
}

void Message::adoptBody(const uint8_t *data, size_t size, BodyKeeper keeper)
{
    // The old body is released first, so `data` must not depend on it.
    clearBody();
    keeper_ = std::move(keeper);
    bodyData_ = size ? data : nullptr;
    bodySize_ = size;
}

std::vector<uint8_t> Message::takeBody()
{
    std::vector<uint8_t> body;
    // An adopted body has to be copied, also one adopted with a null keeper, which shows as an
    // empty ownedBody_. The copy must precede clearBody(), which may free the buffer.
    if (keeper_ || ownedBody_.empty())
        body.assign(bodyData_, bodyData_ + bodySize_);
    else
        body = std::move(ownedBody_);
    clearBody();
    return body;
}

} // namespace w6
