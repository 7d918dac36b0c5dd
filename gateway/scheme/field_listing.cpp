/*
 * Turns a message's bytes into text by walking its linked field descriptors and rendering each
 * value according to its kind. appendFieldListing checks that a field lies inside the data and
 * picks its null indicator; FieldListing then renders the value into one half of a shared buffer
 * and the finished line into the other. Decimals and values of kind other are rendered by the
 * platform's formatter. The first failure ends the walk and discards the lines gathered so far.
 */
#include "field_listing.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>

#include "decimal_value.h"
#include "formatter.h"
#include "platform_text.h"
#include "value_text.h"
#include "w6sys.h"

namespace morva {

namespace {

// Texts the listing formats itself, values and lines alike, are cut to this
// many characters.
constexpr size_t kLineBufferSize = 16384;

// Gives 0 for kinds without a fixed size, so that they pass the size check in formatFieldValue.
size_t fixedValueSize(ValueKind kind)
{
    switch (kind) {
    case ValueKind::i1:
    case ValueKind::u1: return 1;
    case ValueKind::i2:
    case ValueKind::u2: return 2;
    case ValueKind::i4:
    case ValueKind::u4: return 4;
    case ValueKind::i8:
    case ValueKind::u8:
    case ValueKind::real: return 8;
    case ValueKind::time: return kTimeValueSize;
    default: return 0;
    }
}

class FieldListing {
public:
    explicit FieldListing(std::string &out)
        : out_(out), buffers_(std::make_unique_for_overwrite<char[]>(2 * kLineBufferSize)), value_(buffers_.get()),
          line_(buffers_.get() + kLineBufferSize)
    {
    }

    // False when the field's value cannot be shown as text.
    bool addField(const mv_field_desc_t &field, const unsigned char *value, uint8_t indicator)
    {
        // Undefined and null fields get a fixed word and their data bytes are not read.
        const char *valueText = value_;
        if (indicator == MV_NULL_UNDEFINED)
            valueText = "UNDEFINED";
        else if (indicator != MV_NULL_VALUE)
            valueText = "NULL";
        else if (!formatFieldValue(field, value))
            return false;
        int length = format(line_, kLineBufferSize, "\t%s : %s\n", field.name, valueText);
        if (length < 0)
            return false;
        // format returns the length of the uncut text, so a line of 20000 characters appends the
        // 16383 that are in the buffer.
        out_.append(line_, std::min(static_cast<size_t>(length), kLineBufferSize - 1));
        return true;
    }

private:
    bool formatFieldValue(const mv_field_desc_t &field, const unsigned char *value)
    {
        ValueKind kind = valueKind(field.type);
        // An i4 in a 2-byte field is refused here, since 2 is less than 4.
        if (field.size < fixedValueSize(kind))
            return false;
        switch (kind) {
        case ValueKind::text:
            // Bounded by the field: a text without terminator stops at its end.
            return format(value_, kLineBufferSize, "'%.*s'", static_cast<int>(field.size),
                          reinterpret_cast<const char *>(value)) >= 0;
        case ValueKind::decimal:
            return formatDecimal(field, value);
        case ValueKind::other: {
            PlatformText text;
            if (W6SysMPrintf(text.receiver(), "%.*Z", static_cast<int>(field.size), value) != 0)
                return false;
            // Copied into value_ because text ends with this block while addField still needs the
            // characters.
            return copyValue(text.get());
        }
        default:
            return formatPlainValue(kind, value, value_, kLineBufferSize) >= 0;
        }
    }

    bool formatDecimal(const mv_field_desc_t &field, const unsigned char *value)
    {
        // The platform reads as many digit bytes as the value's own type
        // bytes announce; they must lie inside the field.
        if (field.size < 2 || 2 + decimalDigitBytes(value[1], value[0]) > field.size)
            return false;
        PlatformText text;
        if (W6SysMPrintf(text.receiver(), "%B", value) <= 0)
            return false;
        int64_t mantissa = 0;
        int8_t scale = 0;
        // A value that does not fit mantissa and scale still shows the platform's text.
        int length = readDecimal(value, mantissa, scale) == MV_ERR_OK
                         ? format(value_, kLineBufferSize, "%s (%" PRId64 ", %d)", text.get(), mantissa, scale)
                         : format(value_, kLineBufferSize, "%s (overflow)", text.get());
        return length >= 0;
    }

    bool copyValue(const char *text)
    {
        return format(value_, kLineBufferSize, "%s", text) >= 0;
    }

    std::string &out_;
    std::unique_ptr<char[]> buffers_; // too large for the stack of a client's thread
    char *value_;
    char *line_;
};

} // namespace

bool appendFieldListing(std::string &out, const mv_message_desc_t &message, const unsigned char *data,
                        size_t dataSize, const NullIndicators &nulls)
{
    // Built apart from out, so an early return leaves the caller's text untouched.
    std::string listing = "\ndata [";
    FieldListing fields(listing);
    uint32_t number = 0;
    for (const mv_field_desc_t *field = message.fields; field; field = field->next, ++number) {
        // Testing the offset first keeps the subtraction from wrapping: with 100 data bytes,
        // offset 96 and size 8, 4 bytes remain and the listing fails.
        if (!field->name || !field->type || field->offset > dataSize || field->size > dataSize - field->offset)
            return false;
        // A field beyond the end of the indicators counts as having a value.
        uint8_t indicator = nulls.bytes && number < nulls.count ? nulls.bytes[number] : MV_NULL_VALUE;
        if (!fields.addField(*field, data + field->offset, indicator))
            return false;
    }
    listing += ']';
    out += listing;
    return true;
}

} // namespace morva
