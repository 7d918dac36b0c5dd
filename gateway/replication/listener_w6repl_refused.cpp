// What the stream refused: counted for the client, logged as it happens.
#include "replication/listener_w6repl.h"
#include "scheme/text_result.h"

namespace morva {

RefusedTally ListenerW6Repl::refusedSoFar() const
{
    RefusedTally tally = carriedRefused_;
    if (snapshotDatastream_ != nullptr)
        tally.add(snapshotDatastream_.get());
    tally.add(datastream_.get());
    return tally;
}

uint32_t ListenerW6Repl::getrefused(uint64_t *count, char *reason, uint32_t *size)
{
    RefusedTally tally = refusedSoFar();
    *count = tally.count;
    return size == nullptr ? MV_ERR_OK : copyText(tally.first, reason, size);
}

uint64_t ListenerW6Repl::refusedCount() const
{
    uint64_t total = carriedRefused_.count;
    for (W6HDATASTREAM stream : {snapshotDatastream_.get(), datastream_.get()}) {
        uint64_t count = 0;
        if (stream != nullptr && W6ReplGetRefused(stream, &count, nullptr, nullptr) == W6ERR_OK)
            total += count;
    }
    return total;
}

void ListenerW6Repl::RefusalWatch::afterProcess()
{
    // Runs after every message: the count alone, the reason only for a line.
    if (!pacing_.due(owner_.refusedCount(), common::PacedCount::Clock::now()))
        return;
    RefusedTally tally = owner_.refusedSoFar();
    if (tally.count == 1)
        owner_.logError("ReplCallback: a message of the stream refused: %s.", tally.first.c_str());
    else
        owner_.logError("ReplCallback: %s.", tally.report().c_str());
}

} // namespace morva
