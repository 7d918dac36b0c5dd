// Message bodies as peers send them, read by the binary body parser of the
// library into a record laid out by a random scheme, and by the demo feed's
// service body reader into the same table's layout.  Both get exactly the
// bytes of the body and a data area of exactly the record's size, so any
// read or write past either is caught.  What the library's parser accepts
// is composed, parsed again and composed again: the two bodies must be the
// same, so that what a client posts is what its peer reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "feed/wire_body.h"
#include "messaging/composed_record.h"
#include "messaging/w6bin_format_composer.h"
#include "messaging/w6bin_format_parser.h"
#include "support/random_scheme.h"

namespace {

// Parses `size` bytes at `body`, copied into a block of exactly that size,
// into a zeroed data area of exactly the message's size.
uint32_t parseExact(const uint8_t *body, size_t size, const mv_message_desc_t *message,
                    std::unique_ptr<uint8_t[]> &area)
{
    auto exact = std::make_unique<uint8_t[]>(size);
    std::copy(body, body + size, exact.get());
    area = std::make_unique<uint8_t[]>(message->size);
    mv_msg_data_t record{};
    record.type = MV_MSG_DATA;
    record.data = area.get();
    record.data_size = message->size;
    morva::W6BinFormatParser parser;
    return parser.parse(exact.get(), static_cast<uint32_t>(size), &record, message);
}

// Composes `size` bytes of data laid out by `message` into `body`; false
// when the composer refuses them (a decimal announcing more digits than its
// field holds) or they have no wire form.
bool compose(const uint8_t *data, const mv_message_desc_t *message, std::vector<uint8_t> &body)
{
    morva::W6BinFormatComposer composer;
    mv_msg_data_t *record = nullptr;
    if (composer.alloc(message->size, &record) != MV_ERR_OK)
        return false;
    std::memcpy(record->data, data, message->size);
    bool composed = composer.compose(record, message) == MV_ERR_OK;
    const morva::MessageTrailer &trailer = morva::trailerOf(record);
    if (composed) {
        const auto *start = static_cast<const uint8_t *>(trailer.body);
        body.assign(start, start + trailer.bodyLength);
    }
    composer.free(record);
    return composed && !body.empty();
}

[[noreturn]] void fail(const char *what, const mv_message_desc_t *message, const std::vector<uint8_t> &body)
{
    std::fprintf(stderr, "body_parser_fuzz: the composed body %s; fields:", what);
    for (const mv_field_desc_t *field = message->fields; field; field = field->next)
        std::fprintf(stderr, " %s %s size %u at %u;", field->name, field->type, field->size, field->offset);
    std::fprintf(stderr, " body:");
    for (uint8_t byte : body)
        std::fprintf(stderr, " %02x", byte);
    std::fprintf(stderr, "\n");
    std::abort();
}

// Composes the record in `area`, parses the body again and composes that
// record: the same body must come out.
void composeAndParseAgain(const uint8_t *area, const mv_message_desc_t *message)
{
    std::vector<uint8_t> body;
    if (!compose(area, message, body))
        return;
    std::unique_ptr<uint8_t[]> again;
    if (parseExact(body.data(), body.size(), message, again) != MV_ERR_OK)
        fail("does not parse", message, body);
    std::vector<uint8_t> second;
    if (!compose(again.get(), message, second) || second != body)
        fail("parses into a record that composes otherwise", message, body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    fuzzing::RandomScheme scheme(input);
    if (!scheme.ok())
        return 0;
    uint32_t index = input.ConsumeIntegralInRange<uint32_t>(0, scheme.descriptor()->num_messages - 1);
    const mv_message_desc_t *message = scheme.message(index);
    std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();

    std::unique_ptr<uint8_t[]> area;
    if (parseExact(rest.data(), rest.size(), message, area) == MV_ERR_OK)
        composeAndParseAgain(area.get(), message);

    auto body = std::make_unique<uint8_t[]>(rest.size());
    std::copy(rest.begin(), rest.end(), body.get());
    std::vector<uint8_t> fields;
    w6::feed::BodyForm form;
    w6::feed::decodeBody(scheme.model().tables[index], body.get(), rest.size(), fields, form);
    return 0;
}
