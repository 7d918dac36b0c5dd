/*
 * Converts between a record's data area and the two body forms. Decoding tries the packed form
 * first and falls back on the raw one, which it knows by size alone; it reports the form found,
 * which encoding takes as its input. The packed form carries no field names or tags: both
 * directions walk the fields in table order over the same layout, so their branches per type must
 * stay in step.
 */
#include "feed/wire_body.h"

#include <algorithm>
#include <cstring>

#include "scheme/record_layout.h"
#include "values/time_value.h"

namespace w6::feed {
namespace {

// Anything not listed counts as 8 bytes, so callers check isInteger() first.
uint32_t integerWidth(TypeKind kind)
{
    switch (kind) {
    case TypeKind::Int8:
    case TypeKind::UInt8:
        return 1;
    case TypeKind::Int16:
    case TypeKind::UInt16:
        return 2;
    case TypeKind::Int32:
    case TypeKind::UInt32:
        return 4;
    default:
        return 8;
    }
}

// The decimal's own length from its type word (precision, scale).
uint32_t decimalLength(uint8_t precision, uint8_t scale)
{
    // Counts the two type bytes as well. Precision 5 with scale 2 gives 2 + 2 + 1 = 5; precision 6
    // with scale 2 gives 2 + 3 + 0 = 5.
    return precision == 0 ? 0 : 2 + precision / 2u + ((precision | scale) & 1u);
}

// Expects `data` zeroed and as long as the layout; a false return can leave it partly filled.
bool decodePacked(const SchemeTable &table, const RecordLayout &layout, const uint8_t *body, size_t size,
                  std::vector<uint8_t> &data)
{
    size_t at = 0;
    // `at` never passes `size`, so the subtraction cannot wrap, whatever length the body claims.
    auto take = [&](size_t count) { return size - at >= count; };
    for (size_t i = 0; i < table.fields.size(); ++i) {
        const FieldType &type = table.fields[i].type;
        const FieldSlot &slot = layout.fields[i];
        uint8_t *field = data.data() + slot.offset;
        if (type.isInteger()) {
            uint32_t width = integerWidth(type.kind);
            if (!take(width))
                return false;
            std::memcpy(field, body + at, width);
            at += width;
        } else if (type.kind == TypeKind::Text || type.kind == TypeKind::Bytes) {
            uint32_t length = 0;
            if (!take(4))
                return false;
            std::memcpy(&length, body + at, 4);
            at += 4;
            if (!take(length))
                return false;
            // Too long a value is cut to its slot, but `at` still moves by the full length so that
            // the next field is found: with 12 bytes for a slot of 10, 10 are copied and 12 passed
            // over.
            size_t copied = std::min<size_t>(length, slot.size);
            std::memcpy(field, body + at, copied);
            if (type.kind == TypeKind::Text) {
                // Up to the first zero; the field always ends with one.
                const void *zero = std::memchr(field, 0, copied);
                size_t text = zero != nullptr ? static_cast<const uint8_t *>(zero) - field : copied;
                // Clears what followed the first zero in the body too. Eight bytes without a zero
                // in a slot of 8 keep seven, the last giving way to the end.
                std::memset(field + text, 0, slot.size - text);
                field[slot.size - 1] = 0;
            }
            at += length;
        } else if (type.isDecimal()) {
            if (!take(2))
                return false;
            // The scale comes first in the body, the precision second.
            uint32_t length = decimalLength(body[at + 1], body[at]);
            if (length == 0)
                continue;
            if (!take(length))
                return false;
            std::memcpy(field, body + at, std::min<size_t>(length, slot.size));
            at += length;
        } else if (type.kind == TypeKind::Time) {
            if (!take(9))
                return false;
            // Nine bytes on the wire fill ten in the slot: byte 7 is a gap that stays zero.
            std::memcpy(field, body + at, 7);
            std::memcpy(field + 8, body + at + 7, 2);
            at += 9;
        } else {
            return false;
        }
    }
    // Bytes left over mean that the body is not packed for this table.
    return at == size;
}

} // namespace

bool decodeBody(const SchemeTable &table, const uint8_t *body, size_t size, std::vector<uint8_t> &data,
                BodyForm &form)
{
    RecordLayout layout = layoutRecord(table);
    data.assign(layout.size, 0);
    // Packed goes first because its lengths must add up exactly, a stronger test than the size
    // check for raw.
    if (body != nullptr && decodePacked(table, layout, body, size, data)) {
        form = BodyForm::Packed;
        return true;
    }
    size_t rounded = (layout.size + 3) / 4 * 4;
    if (body != nullptr && (size == layout.size || size == rounded)) {
        // Both accepted sizes cover the layout, and the copy overwrites all that a failed packed
        // attempt left behind.
        std::memcpy(data.data(), body, layout.size);
        form = BodyForm::Raw;
        return true;
    }
    return false;
}

std::vector<uint8_t> encodeBody(const SchemeTable &table, const std::vector<uint8_t> &data, BodyForm form)
{
    RecordLayout layout = layoutRecord(table);
    if (form == BodyForm::Raw) {
        std::vector<uint8_t> raw(data);
        // Pads with zeros to a multiple of 4: 41 bytes become 44, and 44 stay 44.
        raw.resize((layout.size + 3) / 4 * 4, 0);
        return raw;
    }
    std::vector<uint8_t> out;
    for (size_t i = 0; i < table.fields.size(); ++i) {
        const FieldType &type = table.fields[i].type;
        const FieldSlot &slot = layout.fields[i];
        const uint8_t *field = data.data() + slot.offset;
        if (type.isInteger()) {
            out.insert(out.end(), field, field + integerWidth(type.kind));
        } else if (type.kind == TypeKind::Text) {
            const void *zero = std::memchr(field, 0, slot.size);
            // The length includes the ending zero: "AB" is sent as 3 bytes, an empty text as 1.
            uint32_t length = zero != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t *>(zero) - field + 1)
                                              : slot.size;
            const auto *bytes = reinterpret_cast<const uint8_t *>(&length);
            out.insert(out.end(), bytes, bytes + 4);
            out.insert(out.end(), field, field + length);
        } else if (type.kind == TypeKind::Bytes) {
            // Bytes have no end mark, so the whole slot is sent.
            uint32_t length = slot.size;
            const auto *bytes = reinterpret_cast<const uint8_t *>(&length);
            out.insert(out.end(), bytes, bytes + 4);
            out.insert(out.end(), field, field + length);
        } else if (type.isDecimal()) {
            // As long as its type word says, as readers take it; the feed's
            // own values always fit their fields.
            uint32_t length = slot.size >= 2 ? std::min(decimalLength(field[1], field[0]), slot.size) : 0;
            out.insert(out.end(), field, field + length);
        } else if (type.kind == TypeKind::Time) {
            // Leaves out byte 7, the gap that decoding skips.
            out.insert(out.end(), field, field + 7);
            out.insert(out.end(), field + 8, field + 10);
        }
    }
    return out;
}

} // namespace w6::feed
