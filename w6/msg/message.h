// The platform message behind W6HMSG: named fields of four kinds and a body.
//
// A message belongs to one thread at a time; it takes no lock.  Pointers into
// a field stay valid until that field is set again or removed; pointers into
// the body until the body is set again or taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "w6sys.h"

namespace w6 {

class Message {
public:
    enum class FieldKind : uint8_t { Text, UInt32, Int32, Binary };

    // One named field.  `bytes` holds a text with its terminating zero, an
    // integer as 4 little-endian bytes, or the binary bytes as given.
    struct Field {
        std::string name;
        FieldKind kind = FieldKind::Binary;
        std::vector<uint8_t> bytes;

        bool isInteger() const { return kind == FieldKind::UInt32 || kind == FieldKind::Int32; }
        // The text of a Text field (without the zero), else empty.
        std::string_view text() const;
        // The 32 bits of an integer field (either kind), else 0.
        uint32_t bits() const;
    };

    // Keeps an outside buffer alive while the message uses it as its body
    // (for example a received network message); released with the body.
    using BodyKeeper = std::unique_ptr<void, void (*)(void *)>;

    Message() = default;
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;
    virtual ~Message() = default;

    // Setting a field replaces any field of that name, whatever its kind;
    // the field keeps its place.  Names are case-sensitive.  A text is cut
    // at its first zero character.
    void setText(std::string_view name, std::string_view text);
    void setUInt32(std::string_view name, uint32_t value);
    void setInt32(std::string_view name, int32_t value);
    void setBinary(std::string_view name, const void *data, size_t size);
    void setBinary(std::string_view name, std::vector<uint8_t> &&data);
    // Sets a field of any kind from raw bytes as Field::bytes holds them
    // (the inverse of fields(), for mapping messages from a wire form).
    // False (nothing set) when the bytes do not suit the kind: an integer
    // needs exactly 4 bytes, a text exactly one zero byte, at its end.
    bool setRaw(std::string_view name, FieldKind kind, std::vector<uint8_t> &&bytes);
    bool removeField(std::string_view name);

    // The field of that name, or null.
    const Field *field(std::string_view name) const;
    // Every field, in the order they were first set.
    const std::vector<Field> &fields() const { return fields_; }

    // The body, as a pointer and size (the pointer may be null when empty).
    const uint8_t *bodyData() const { return bodyData_; }
    size_t bodySize() const { return bodySize_; }
    // Copies the bytes.
    void setBody(const void *data, size_t size);
    // Takes the bytes over without a copy.
    void setBody(std::vector<uint8_t> &&body);
    // Uses an outside buffer as the body without a copy; `keeper` is released
    // when the body is replaced or the message goes.
    void adoptBody(const uint8_t *data, size_t size, BodyKeeper keeper);
    // Hands the body out (copying only an adopted outside buffer) and leaves
    // the message without a body.
    std::vector<uint8_t> takeBody();

private:
    Field &slot(std::string_view name);
    void clearBody();

    std::vector<Field> fields_;
    std::vector<uint8_t> ownedBody_;
    BodyKeeper keeper_{nullptr, nullptr};
    const uint8_t *bodyData_ = nullptr;
    size_t bodySize_ = 0;
};

} // namespace w6

// The handle type of the C interface is the message itself: a W6HMSG is a
// Message created with `new W6Msg` and freed with W6MsgFreeMessage (delete).
struct W6Msg final : w6::Message {};
