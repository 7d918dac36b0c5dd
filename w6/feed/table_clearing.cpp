#include "feed/table_clearing.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "w6sys.h"

namespace w6::feed {
namespace {

// Live records written again per step, and messages read at most.
constexpr size_t kLivePerStep = 1000;
constexpr size_t kReadPerStep = 20000;
constexpr int kBatch = 256;
constexpr int64_t kFetchWaitMs = 500; // an empty table answers with nothing
constexpr int64_t kInactiveNs = 60'000'000'000;
constexpr size_t kActOffset = 16; // replAct, after replID and replRev

struct Stored {
    int64_t replId = 0;
    bool deleted = false;
    std::vector<uint8_t> message;
};

bool readStored(natsMsg *msg, Stored &stored, uint64_t &sequence, uint64_t &pending)
{
    jsMsgMetaData *meta = nullptr;
    if (natsMsg_GetMetaData(&meta, msg) != NATS_OK)
        return false;
    sequence = meta->Sequence.Stream;
    pending = meta->NumPending;
    jsMsgMetaData_Destroy(meta);
    std::string_view subject = natsMsg_GetSubject(msg);
    std::string_view id = subject.substr(subject.rfind('.') + 1);
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), stored.replId);
    if (id.empty() || error != std::errc() || end != id.data() + id.size()) {
        std::fprintf(stderr, "w6feed: no record id in the subject %s\n", natsMsg_GetSubject(msg));
        return false;
    }
    const auto *data = reinterpret_cast<const uint8_t *>(natsMsg_GetData(msg));
    size_t length = static_cast<size_t>(natsMsg_GetDataLength(msg));
    int64_t act = 0;
    if (length >= kActOffset + sizeof act)
        std::memcpy(&act, data + kActOffset, sizeof act);
    stored.deleted = act != 0;
    stored.message.assign(data, data + length);
    return true;
}

// The oldest records of the table in stream order: up to kLivePerStep live
// ones and the deletions among and before them.  `end` receives the
// sequence from which on nothing was taken (0: the table is empty).
uint32_t readOldest(DatastreamWriter &writer, uint32_t table, std::vector<Stored> &out, uint64_t &end)
{
    std::string filter = repl::streamPrefix(writer.scheme().name) + ".r." + std::to_string(table) + ".>";
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = writer.name().c_str();
    options.Config.DeliverPolicy = js_DeliverByStartSequence;
    options.Config.OptStartSeq = 1;
    options.Config.AckPolicy = js_AckNone;
    options.Config.MemoryStorage = true;
    options.Config.InactiveThreshold = kInactiveNs;
    natsSubscription *sub = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_PullSubscribe(&sub, writer.jetStream(), filter.c_str(), nullptr, nullptr, &options, &jerr) != NATS_OK)
        return W6ERR_INTERNAL;
    uint32_t code = W6ERR_OK;
    size_t live = 0;
    end = 0;
    bool done = false;
    while (!done && code == W6ERR_OK) {
        natsMsgList list{};
        natsStatus s = natsSubscription_Fetch(&list, sub, kBatch, kFetchWaitMs, &jerr);
        if (s == NATS_TIMEOUT)
            break; // nothing (more) in the table
        if (s != NATS_OK) {
            code = W6ERR_INTERNAL;
            break;
        }
        for (int i = 0; i < list.Count && !done; ++i) {
            Stored stored;
            uint64_t sequence = 0;
            uint64_t pending = 0;
            if (!readStored(list.Msgs[i], stored, sequence, pending)) {
                code = W6ERR_INTERNAL;
                break;
            }
            if (!stored.deleted && live == kLivePerStep) {
                end = sequence;
                done = true;
                break;
            }
            live += stored.deleted ? 0 : 1;
            out.push_back(std::move(stored));
            end = sequence + 1;
            done = pending == 0 || out.size() == kReadPerStep;
        }
        natsMsgList_Destroy(&list);
    }
    natsSubscription_Unsubscribe(sub);
    natsSubscription_Destroy(sub);
    return code;
}

} // namespace

uint32_t clearDeletedStep(DatastreamWriter &writer, uint32_t table, bool advance, ClearingStep &step)
{
    step = ClearingStep();
    std::vector<Stored> oldest;
    uint64_t end = 0;
    if (uint32_t code = readOldest(writer, table, oldest, end); code != W6ERR_OK)
        return code;
    bool deletions = std::any_of(oldest.begin(), oldest.end(), [](const Stored &stored) { return stored.deleted; });
    if (end == 0 || (!deletions && !advance))
        return W6ERR_OK;
    for (const Stored &stored : oldest) {
        if (stored.deleted)
            continue;
        if (uint32_t code = writer.publishRecord(table, stored.replId, stored.message, DatastreamWriter::Mark::None);
            code != W6ERR_OK)
            return code;
    }
    auto revision = static_cast<int64_t>(end);
    if (uint32_t code = writer.publishCleared({{table, revision}}); code != W6ERR_OK)
        return code;
    step.cleared = true;
    step.revision = revision;
    for (const Stored &stored : oldest) {
        if (!stored.deleted)
            continue;
        if (uint32_t code = writer.purgeRecord(table, stored.replId); code != W6ERR_OK)
            return code;
    }
    return W6ERR_OK;
}

} // namespace w6::feed
