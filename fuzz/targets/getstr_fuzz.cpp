// mv_getstr and mv_bcd_get over every field of a random scheme: the value is
// exactly the field's bytes from the input, the buffer any size.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "scheme/decimal_value.h"
#include "support/random_scheme.h"

namespace {

[[noreturn]] void fail(const char *what, const mv_field_desc_t &field, const uint8_t *value, uint32_t size)
{
    std::fprintf(stderr, "getstr: %s for type %s (field size %u, reported size %u), value", what, field.type,
                 field.size, size);
    for (uint32_t i = 0; i < field.size; ++i)
        std::fprintf(stderr, " %02x", value[i]);
    std::fprintf(stderr, "\n");
    std::abort();
}

// The buffer protocol as clients use it: a call with any buffer and, after
// MV_ERR_BUFFERTOOSMALL, a second one with the size it returned, which must
// succeed.  A successful call reports the size of the text it wrote.
void textOf(const mv_field_desc_t &field, const uint8_t *value, uint32_t capacity)
{
    auto buffer = std::make_unique<char[]>(capacity);
    uint32_t size = capacity;
    uint32_t code = mv_getstr(field.type, value, buffer.get(), &size);
    if (code == MV_ERR_OK && std::strlen(buffer.get()) + 1 != size)
        fail("text length differs from the size", field, value, size);
    if (code != MV_ERR_BUFFERTOOSMALL)
        return;
    auto again = std::make_unique<char[]>(size);
    uint32_t againSize = size;
    code = mv_getstr(field.type, value, again.get(), &againSize);
    // A decimal whose bytes are no decimal is refused only when formatted:
    // its size is counted from its precision byte alone.
    if (code != MV_ERR_OK && code != MV_ERR_BUFFERTOOSMALL)
        return;
    if (code != MV_ERR_OK)
        fail("the size returned does not fit", field, value, size);
    if (std::strlen(again.get()) + 1 != againSize)
        fail("text length differs from the size", field, value, againSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    fuzzing::RandomScheme scheme(input);
    if (!scheme.ok())
        return 0;
    for (const mv_message_desc_t *message = scheme.descriptor()->messages; message; message = message->next) {
        for (const mv_field_desc_t *field = message->fields; field; field = field->next) {
            std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(field->size);
            bytes.resize(field->size);
            auto value = std::make_unique<uint8_t[]>(field->size);
            std::copy(bytes.begin(), bytes.end(), value.get());
            textOf(*field, value.get(), input.ConsumeIntegralInRange<uint32_t>(0, 96));
            // mv_bcd_get has no size: the value's own type bytes say how far
            // it reads, so it gets only values that keep to their field.
            bool decimal = field->type[0] == 'd' || field->type[0] == 's';
            if (decimal && field->size >= 2 && 2 + morva::decimalDigitBytes(value[1], value[0]) <= field->size) {
                int64_t mantissa = 0;
                int8_t decimalScale = 0;
                mv_bcd_get(value.get(), &mantissa, &decimalScale);
            }
        }
    }
    return 0;
}
