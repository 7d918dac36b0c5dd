/*
 * Walks the descriptor's fields and a cursor over the body side by side, copying each value to its
 * offset in the record's data area. Before a field is read, its type and its place in the data
 * area are checked, so the read helpers rely on that check for their writes and on the cursor for
 * their reads. The first field that fails ends the parse.
 */
#include "w6bin_format_parser.h"

#include <algorithm>
#include <cstring>

#include "wire_field.h"

namespace morva {

namespace {

// Read cursor that hands out bytes only while they lie inside the body.
class BodyReader {
public:
    BodyReader(const unsigned char *body, uint32_t length) : body_(body), length_(length) {}

    // The next `count` bytes, or null when they would pass the end.
    const unsigned char *take(size_t count)
    {
        // Compares with what is left rather than adding to the position, which a huge count could
        // overflow; the position never passes the length, so the subtraction cannot wrap.
        if (count > length_ - position_)
            return nullptr;
        const unsigned char *at = body_ + position_;
        position_ += count;
        return at;
    }

    // The next `count` bytes without moving on.
    const unsigned char *peek(size_t count) const
    {
        return count <= length_ - position_ ? body_ + position_ : nullptr;
    }

    bool takeLength(uint32_t &value)
    {
        const unsigned char *at = take(sizeof value);
        if (at)
            std::memcpy(&value, at, sizeof value);
        return at != nullptr;
    }

private:
    const unsigned char *body_;
    size_t length_;
    size_t position_ = 0;
};

// Takes the full announced length from the body even when the field is shorter, so the next field
// starts at the right byte. Length 6 with "ABCDE" and its zero in a field of 4 stores "ABCD"
// without a terminator.
bool readText(BodyReader &reader, const mv_field_desc_t &field, unsigned char *value)
{
    uint32_t length = 0;
    const unsigned char *text = nullptr;
    if (!reader.takeLength(length) || !(text = reader.take(length)))
        return false;
    size_t kept = std::min<size_t>(length, field.size);
    const auto *zero = static_cast<const unsigned char *>(std::memchr(text, 0, kept));
    size_t copied = zero ? static_cast<size_t>(zero - text) : kept;
    std::memcpy(value, text, copied);
    // Blanks what followed the first zero within the kept part; field bytes beyond the kept part
    // stay as they were.
    std::memset(value + copied, 0, kept - copied);
    return true;
}

bool readBytes(BodyReader &reader, const mv_field_desc_t &field, unsigned char *value)
{
    uint32_t length = 0;
    const unsigned char *bytes = nullptr;
    if (!reader.takeLength(length) || !(bytes = reader.take(length)))
        return false;
    // A longer block is cut to the field; after a shorter one the rest of the field keeps its old
    // bytes.
    std::memcpy(value, bytes, std::min<size_t>(length, field.size));
    return true;
}

bool readDecimal(BodyReader &reader, const mv_field_desc_t &field, unsigned char *value)
{
    // The type word is two bytes of the body: both must be inside it.
    const unsigned char *typeBytes = reader.peek(2);
    if (!typeBytes)
        return false;
    // Precision 16 and scale 5 give 2 + 8 + 1 = 11 bytes. Precision 0 gives 0: nothing is consumed
    // and the value stays unchanged.
    size_t length = decimalWireLength(typeBytes);
    const unsigned char *decimal = reader.take(length);
    if (!decimal)
        return false;
    std::memcpy(value, decimal, std::min<size_t>(length, field.size));
    return true;
}

bool readTime(BodyReader &reader, unsigned char *value)
{
    const unsigned char *time = reader.take(kTimeWireSize);
    if (!time)
        return false;
    std::memcpy(value, time, 7);
    // Wire bytes 7 and 8 land at 8 and 9; byte 7 of the value is left alone.
    std::memcpy(value + 8, time + 7, 2);
    return true;
}

bool readField(BodyReader &reader, const mv_field_desc_t &field, const WireField &wire, unsigned char *value)
{
    switch (wire.kind) {
    case WireKind::integer: {
        const unsigned char *bytes = reader.take(wire.width);
        if (bytes)
            std::memcpy(value, bytes, wire.width);
        return bytes != nullptr;
    }
    // Consumes no body bytes and leaves the value untouched, matching a composer that writes
    // nothing for such a field.
    case WireKind::skipped: return true;
    case WireKind::text: return readText(reader, field, value);
    case WireKind::bytes: return readBytes(reader, field, value);
    case WireKind::decimal: return readDecimal(reader, field, value);
    case WireKind::time: return readTime(reader, value);
    case WireKind::unsupported: break;
    }
    return false;
}

} // namespace

uint32_t W6BinFormatParser::parse(const void *body, uint32_t length, mv_msg_data_t *record,
                                  const mv_message_desc_t *descriptor)
{
    if (!body || length == 0 || !record || !descriptor)
        return MV_ERR_INVALIDARGUMENT;
    BodyReader reader(static_cast<const unsigned char *>(body), length);
    auto *data = static_cast<unsigned char *>(record->data);
    for (const mv_field_desc_t *field = descriptor->fields; field; field = field->next) {
        WireField wire = wireFieldOf(field->type);
        // Must come before the read: an integer's width or the 10 bytes of a time value can exceed
        // the descriptor's field size, and the check counts the larger of the two.
        if (wire.kind == WireKind::unsupported || !data || !fieldInsideData(*field, wire, record->data_size))
            return MV_ERR_INTERNAL;
        if (!readField(reader, *field, wire, data + field->offset))
            return MV_ERR_INTERNAL;
    }
    return MV_ERR_OK;
}

} // namespace morva
