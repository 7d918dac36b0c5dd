#include "w6bin_format_composer.h"

#include <cstdlib>
#include <cstring>

#include "composed_record.h"
#include "wire_field.h"

namespace morva {

namespace {

// Room the body can take at most: every field at full size, plus a length
// before each text, byte block and "z" field.
bool bodyRoomNeeded(const mv_message_desc_t &descriptor, uint64_t &room)
{
    room = 0;
    for (const mv_field_desc_t *field = descriptor.fields; field; field = field->next) {
        room += field->size;
        if (field->type && (field->type[0] == 'b' || field->type[0] == 'c' || field->type[0] == 'z'))
            room += kLengthPrefixSize;
    }
    return room <= UINT32_MAX;
}

// Points the record's body at room for `needed` bytes; an extra buffer that
// is made here stays with the record for later composes.
uint32_t ensureBodyRoom(MessageTrailer &trailer, uint32_t needed)
{
    if (trailer.bodyCapacity >= needed)
        return MV_ERR_OK;
    void *buffer = std::malloc(needed ? needed : 1);
    if (!buffer)
        return MV_ERR_INTERNAL;
    std::free(trailer.extraBuffer);
    trailer.extraBuffer = buffer;
    trailer.body = buffer;
    trailer.bodyCapacity = needed;
    return MV_ERR_OK;
}

class BodyWriter {
public:
    explicit BodyWriter(unsigned char *body) : at_(body), start_(body) {}

    void bytes(const void *source, size_t count)
    {
        std::memcpy(at_, source, count);
        at_ += count;
    }

    void length(uint32_t value) { bytes(&value, sizeof value); }
    uint32_t written() const { return static_cast<uint32_t>(at_ - start_); }

private:
    unsigned char *at_;
    unsigned char *start_;
};

// Bytes the field can take on the wire at most.
size_t largestWireSize(const mv_field_desc_t &field, const WireField &wire)
{
    switch (wire.kind) {
    case WireKind::integer: return wire.width;
    case WireKind::skipped: return 0;
    case WireKind::text:
    case WireKind::bytes: return kLengthPrefixSize + field.size;
    case WireKind::decimal: return field.size;
    case WireKind::time: return kTimeWireSize;
    case WireKind::unsupported: break;
    }
    return 0;
}

uint32_t writeField(BodyWriter &writer, const mv_field_desc_t &field, const WireField &wire,
                    const unsigned char *value)
{
    switch (wire.kind) {
    case WireKind::integer:
        writer.bytes(value, wire.width);
        return MV_ERR_OK;
    case WireKind::skipped:
        return MV_ERR_OK;
    case WireKind::text: {
        auto length = static_cast<uint32_t>(strnlen(reinterpret_cast<const char *>(value), field.size));
        // The terminator travels too, as far as the field holds one.
        if (length < field.size)
            ++length;
        writer.length(length);
        writer.bytes(value, length);
        return MV_ERR_OK;
    }
    case WireKind::bytes:
        writer.length(field.size);
        writer.bytes(value, field.size);
        return MV_ERR_OK;
    case WireKind::decimal: {
        // As long as its type word says, which is what a reader takes: the
        // unused bytes of a wider field would shift every field after it.
        // An unset value (no digits) would take no bytes, and a reader would
        // take the next field's bytes for it: it goes as a zero of one
        // digit.  A value announcing more digits than its field holds is
        // refused.
        static const unsigned char kZero[] = {0, 1, 0};
        size_t length = field.size >= 2 ? decimalWireLength(value) : 0;
        if (length == 0 && field.size >= sizeof kZero) {
            writer.bytes(kZero, sizeof kZero);
            return MV_ERR_OK;
        }
        if (length == 0 || length > field.size)
            return MV_ERR_INTERNAL;
        writer.bytes(value, length);
        return MV_ERR_OK;
    }
    case WireKind::time:
        writer.bytes(value, 7);
        writer.bytes(value + 8, 2);
        return MV_ERR_OK;
    case WireKind::unsupported:
        break;
    }
    return MV_ERR_INTERNAL;
}

} // namespace

uint32_t W6BinFormatComposer::alloc(size_t size, mv_msg_data_t **record)
{
    if (!record)
        return MV_ERR_INVALIDARGUMENT;
    size_t reserved = 0;
    if (size > SIZE_MAX / 2 || !roundUpToFour(size + size / 2, reserved))
        return MV_ERR_INTERNAL;
    return allocateComposedRecord(size, reserved, record);
}

uint32_t W6BinFormatComposer::compose(mv_msg_data_t *record, const mv_message_desc_t *descriptor)
{
    if (!record || !descriptor)
        return MV_ERR_INVALIDARGUMENT;
    uint64_t needed = 0;
    if (!bodyRoomNeeded(*descriptor, needed))
        return MV_ERR_INTERNAL;
    MessageTrailer &trailer = trailerOf(record);
    if (uint32_t result = ensureBodyRoom(trailer, static_cast<uint32_t>(needed)); result != MV_ERR_OK)
        return result;

    // Integer and time forms have their own widths, which a hand-made
    // descriptor's sizes need not match: each write is checked against the
    // room left.
    BodyWriter writer(static_cast<unsigned char *>(trailer.body));
    const auto *data = static_cast<const unsigned char *>(record->data);
    for (const mv_field_desc_t *field = descriptor->fields; field; field = field->next) {
        WireField wire = wireFieldOf(field->type);
        if (wire.kind == WireKind::unsupported || !fieldInsideData(*field, wire, record->data_size))
            return MV_ERR_INTERNAL;
        if (largestWireSize(*field, wire) > trailer.bodyCapacity - writer.written())
            return MV_ERR_INTERNAL;
        if (uint32_t result = writeField(writer, *field, wire, data + field->offset); result != MV_ERR_OK)
            return result;
    }
    trailer.bodyLength = writer.written();
    return MV_ERR_OK;
}

} // namespace morva
