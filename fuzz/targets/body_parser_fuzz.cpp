// Message bodies as peers send them, read by the binary body parser of the
// library into a record laid out by a random scheme, and by the demo feed's
// service body reader into the same table's layout.  Both get exactly the
// bytes of the body and a data area of exactly the record's size, so any
// read or write past either is caught.
#include <cstdint>
#include <algorithm>
#include <memory>
#include <vector>

#include "feed/wire_body.h"
#include "messaging/w6bin_format_parser.h"
#include "support/random_scheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    fuzzing::RandomScheme scheme(input);
    if (!scheme.ok())
        return 0;
    uint32_t index = input.ConsumeIntegralInRange<uint32_t>(0, scheme.descriptor()->num_messages - 1);
    const mv_message_desc_t *message = scheme.message(index);
    std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();
    auto body = std::make_unique<uint8_t[]>(rest.size());
    std::copy(rest.begin(), rest.end(), body.get());

    auto area = std::make_unique<uint8_t[]>(message->size);
    mv_msg_data_t record{};
    record.type = MV_MSG_DATA;
    record.data = area.get();
    record.data_size = message->size;
    morva::W6BinFormatParser parser;
    parser.parse(body.get(), static_cast<uint32_t>(rest.size()), &record, message);

    std::vector<uint8_t> fields;
    w6::feed::BodyForm form;
    w6::feed::decodeBody(scheme.model().tables[index], body.get(), rest.size(), fields, form);
    return 0;
}
