// mv_msg_dump over any message record a client can hand it: every type, a
// data block of any size laid out by a random scheme or not, any message
// index and null indicators, into a buffer of any size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/random_scheme.h"

namespace {

constexpr uint32_t kTypes[] = {MV_MSG_OPEN,        MV_MSG_CLOSE,           MV_MSG_DATA,
                               MV_MSG_REPLDATA,    MV_MSG_TN_BEGIN,        MV_MSG_TN_COMMIT,
                               MV_MSG_MQ_TIMEOUT,  MV_MSG_REPL_LIFENUM,    MV_MSG_REPL_CLEARDELETED,
                               MV_MSG_REPL_ONLINE, MV_MSG_REPL_STATE};

// Exactly `size` bytes of heap, so a read past them is caught.
std::unique_ptr<uint8_t[]> exactCopy(const std::vector<uint8_t> &bytes)
{
    auto copy = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return copy;
}

// The whole text, then the same into a buffer of exactly the size reported:
// the size asked for must be the size needed, and the text must end there.
void dumpTwice(const mv_msg_t *msg, const mv_scheme_desc_t *scheme, uint32_t firstCapacity)
{
    auto first = std::make_unique<char[]>(firstCapacity);
    uint32_t size = firstCapacity;
    uint32_t code = mv_msg_dump(msg, scheme, first.get(), &size);
    if (code != MV_ERR_OK && code != MV_ERR_BUFFERTOOSMALL)
        return;
    if (code == MV_ERR_OK && std::strlen(first.get()) + 1 != size)
        std::abort();
    auto exact = std::make_unique<char[]>(size);
    uint32_t exactSize = size;
    if (mv_msg_dump(msg, scheme, exact.get(), &exactSize) != MV_ERR_OK || exactSize != size ||
        std::strlen(exact.get()) + 1 != size)
        std::abort();
    if (code == MV_ERR_OK && std::strcmp(first.get(), exact.get()) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    fuzzing::RandomScheme scheme(input);
    const mv_scheme_desc_t *descriptor = input.ConsumeBool() ? scheme.descriptor() : nullptr;

    uint32_t type = input.ConsumeBool() ? input.PickValueInArray(kTypes) : input.ConsumeIntegral<uint32_t>();
    size_t msgIndex = input.ConsumeIntegralInRange<size_t>(0, 4);
    if (input.ConsumeBool())
        msgIndex = SIZE_MAX;
    uint32_t numNulls = input.ConsumeIntegralInRange<uint32_t>(0, 12);
    std::vector<uint8_t> nullBytes = input.ConsumeBytes<uint8_t>(numNulls);
    uint32_t capacity = input.ConsumeIntegralInRange<uint32_t>(0, 512);
    std::vector<uint8_t> block = input.ConsumeRemainingBytes<uint8_t>();
    auto blockCopy = exactCopy(block);
    auto nullCopy = exactCopy(nullBytes);

    mv_msg_repldata_t record{};
    record.type = type;
    record.data_size = block.size();
    record.data = block.empty() ? nullptr : blockCopy.get();
    record.msg_index = msgIndex;
    record.rev = 7;
    record.num_nulls = static_cast<uint32_t>(nullBytes.size());
    record.nulls = nullBytes.empty() ? nullptr : nullCopy.get();
    if (type == MV_MSG_DATA || type == MV_MSG_MQ_TIMEOUT) {
        // The data record is the shorter one: fill only what it has.
        mv_msg_data_t message{};
        message.type = type;
        message.data_size = record.data_size;
        message.data = record.data;
        message.msg_index = msgIndex;
        message.msg_name = "m";
        message.addr = "a.b";
        auto head = std::make_unique<mv_msg_data_t>(message);
        dumpTwice(reinterpret_cast<const mv_msg_t *>(head.get()), descriptor, capacity);
    } else if (type == MV_MSG_REPLDATA) {
        record.msg_name = "t";
        auto head = std::make_unique<mv_msg_repldata_t>(record);
        dumpTwice(reinterpret_cast<const mv_msg_t *>(head.get()), descriptor, capacity);
    } else {
        auto head = std::make_unique<mv_msg_t>(mv_msg_t{type, record.data_size, record.data});
        dumpTwice(head.get(), descriptor, capacity);
    }
    return 0;
}
