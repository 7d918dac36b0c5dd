#include "feed/table_clearing.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "w6sys.h"

namespace w6::feed {
namespace {

// Live records written again per step, and messages read at most.
constexpr size_t kLivePerStep = 1000;
constexpr size_t kReadPerStep = 20000;
// Messages read, or records written again, in one slice.
constexpr int kBatch = 256;
// How long a slice's write waits for room in the writer's window; the
// write stays queued when it runs out.
constexpr int64_t kQueueWaitMs = 1000;
constexpr size_t kActOffset = 16; // replAct, after replID and replRev

bool readStored(natsMsg *msg, int64_t &replId, bool &deleted, std::vector<uint8_t> &message)
{
    std::string_view subject = natsMsg_GetSubject(msg);
    std::string_view id = subject.substr(subject.rfind('.') + 1);
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), replId);
    if (id.empty() || error != std::errc() || end != id.data() + id.size()) {
        std::fprintf(stderr, "w6feed: no record id in the subject %s\n", natsMsg_GetSubject(msg));
        return false;
    }
    const auto *data = reinterpret_cast<const uint8_t *>(natsMsg_GetData(msg));
    size_t length = static_cast<size_t>(natsMsg_GetDataLength(msg));
    int64_t act = 0;
    if (length >= kActOffset + sizeof act)
        std::memcpy(&act, data + kActOffset, sizeof act);
    deleted = act != 0;
    message.assign(data, data + length);
    return true;
}

} // namespace

TableClearing::~TableClearing()
{
    stop(false);
    if (noting_)
        writer_.stopNoting();
}

void TableClearing::start(bool advance)
{
    // A step broken off took records from the reader that the new one
    // must see again.
    stop(!running());
    result_ = ClearingStep();
    advanceAnyway_ = advance;
    if (!noting_) {
        writer_.noteWrites(table_);
        noting_ = true;
    }
    // What was queued before the writer began to note may land after the
    // read passes its place: the read waits until it is in.
    settleAt_ = writer_.announced();
    phase_ = Phase::Settling;
}

void TableClearing::stop(bool keepReader)
{
    if (!keepReader) {
        closeReader();
        carried_.reset();
    }
    phase_ = Phase::Idle;
    oldest_.clear();
    live_ = 0;
    end_ = 0;
    next_ = 0;
}

uint32_t TableClearing::advance()
{
    uint32_t code = W6ERR_OK;
    switch (phase_) {
    case Phase::Idle:
        return W6ERR_OK;
    case Phase::Settling:
        code = settle();
        break;
    case Phase::Reading:
        code = read();
        break;
    case Phase::Rewriting:
        code = rewrite();
        break;
    case Phase::Announcing:
        code = announce();
        break;
    case Phase::Purging:
        code = purge();
        break;
    }
    // The reader's place is lost with the step: the next one reads again
    // from the last cut.
    if (code != W6ERR_OK)
        stop(false);
    return code;
}

uint32_t TableClearing::finish(int64_t waitMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (running()) {
        Phase before = phase_;
        if (phase_ == Phase::Settling || phase_ == Phase::Announcing) {
            // The writer's flush also sends again what the router refused.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (uint32_t code = writer_.flush(std::max<int64_t>(1, left.count())); code != W6ERR_OK) {
                stop(false);
                return code;
            }
        }
        if (uint32_t code = advance(); code != W6ERR_OK)
            return code;
        if (!running())
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            stop(false);
            return W6ERR_MQ_TIMEOUT;
        }
        if (phase_ == before && phase_ != Phase::Rewriting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return W6ERR_OK;
}

uint32_t TableClearing::settle()
{
    if (writer_.landedThrough() < settleAt_)
        return W6ERR_OK;
    if (reader_ == nullptr) {
        if (uint32_t code = openReader(); code != W6ERR_OK)
            return code;
    }
    phase_ = Phase::Reading;
    if (!carried_)
        return W6ERR_OK;
    // The record the last step stopped before is this one's first.
    Stored first = std::move(*carried_);
    carried_.reset();
    bool done = false;
    keep(std::move(first), caughtUp_, done);
    return done ? endRead() : W6ERR_OK;
}

uint32_t TableClearing::openReader()
{
    recordPrefix_ = repl::recordSubject(writer_.scheme().name, table_, 0);
    recordPrefix_.resize(recordPrefix_.size() - 1); // the id
    // The whole stream from the last cut on, the other tables' records
    // passed over here: a consumer with a subject filter takes the server
    // a look through the stream to make, which stalls a busy stream's
    // writes.  It delivers without being asked for each batch, and stays
    // for the next steps: a slice takes what has come meanwhile.
    std::string filter = repl::streamPrefix(writer_.scheme().name) + ".>";
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = writer_.name().c_str();
    options.Ordered = true;
    options.Config.DeliverPolicy = js_DeliverByStartSequence;
    options.Config.OptStartSeq = from_;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_SubscribeSync(&reader_, writer_.jetStream(), filter.c_str(), nullptr, &options, &jerr) != NATS_OK)
        return W6ERR_INTERNAL;
    // No message may be dropped here: a dropped record would stay below the
    // cut.  Between steps nobody reads it; the ordered consumer's flow
    // control holds the server back until the next step does.
    natsSubscription_SetPendingLimits(reader_, -1, -1);
    jsConsumerInfo *info = nullptr;
    if (natsSubscription_GetConsumerInfo(&info, reader_, nullptr, &jerr) != NATS_OK)
        return W6ERR_INTERNAL;
    caughtUp_ = info->NumPending == 0 && info->Delivered.Stream < from_;
    jsConsumerInfo_Destroy(info);
    return W6ERR_OK;
}

void TableClearing::closeReader()
{
    if (reader_ == nullptr)
        return;
    natsSubscription_Unsubscribe(reader_);
    natsSubscription_Destroy(reader_);
    reader_ = nullptr;
}

// The oldest records of the table in stream order: up to kLivePerStep live
// ones and the deletions among and before them, what has come of them per
// slice.
uint32_t TableClearing::read()
{
    int arrived = 0;
    if (natsSubscription_GetPending(reader_, &arrived, nullptr) != NATS_OK)
        return W6ERR_INTERNAL;
    // Nothing came since the reader reached the stream's end: the read is
    // complete.
    bool done = arrived == 0 && caughtUp_;
    for (int i = 0; i < std::min(arrived, kBatch) && !done; ++i) {
        natsMsg *msg = nullptr;
        if (natsSubscription_NextMsg(&msg, reader_, 1) != NATS_OK)
            break;
        uint32_t code = take(msg, done);
        natsMsg_Destroy(msg);
        if (code != W6ERR_OK)
            return code;
    }
    return done ? endRead() : W6ERR_OK;
}

uint32_t TableClearing::take(natsMsg *msg, bool &done)
{
    jsMsgMetaData *meta = nullptr;
    if (natsMsg_GetMetaData(&meta, msg) != NATS_OK)
        return W6ERR_INTERNAL;
    Stored stored;
    stored.sequence = meta->Sequence.Stream;
    bool atEnd = meta->NumPending == 0;
    jsMsgMetaData_Destroy(meta);
    if (!std::string_view(natsMsg_GetSubject(msg)).starts_with(recordPrefix_)) {
        caughtUp_ = atEnd;
        done = atEnd;
        return W6ERR_OK;
    }
    if (!readStored(msg, stored.replId, stored.deleted, stored.message))
        return W6ERR_INTERNAL;
    keep(std::move(stored), atEnd, done);
    return W6ERR_OK;
}

void TableClearing::keep(Stored stored, bool atEnd, bool &done)
{
    if (!stored.deleted && live_ == kLivePerStep) {
        end_ = stored.sequence;
        carried_ = std::move(stored);
        done = true;
        return;
    }
    caughtUp_ = atEnd;
    live_ += stored.deleted ? 0 : 1;
    end_ = stored.sequence + 1;
    oldest_.push_back(std::move(stored));
    done = atEnd || oldest_.size() == kReadPerStep;
}

uint32_t TableClearing::endRead()
{
    bool deletions =
        std::any_of(oldest_.begin(), oldest_.end(), [](const Stored &stored) { return stored.deleted; });
    if (end_ == 0 || (!deletions && !advanceAnyway_)) {
        // Nothing to clear: the next step reads these records again.
        stop(false);
        return W6ERR_OK;
    }
    next_ = 0;
    phase_ = Phase::Rewriting;
    return W6ERR_OK;
}

uint32_t TableClearing::rewrite()
{
    for (int written = 0; next_ < oldest_.size() && written < kBatch; ++next_) {
        const Stored &stored = oldest_[next_];
        if (stored.deleted)
            continue;
        // Written again since this version: the later one is the record's,
        // and comes in a later step if it is below the cut.
        uint64_t last = writer_.lastNoted(stored.replId);
        if (last != 0 && last != stored.sequence)
            continue;
        uint32_t code = writer_.queueRecord(table_, stored.replId, stored.message, DatastreamWriter::Mark::None,
                                            nullptr, kQueueWaitMs);
        if (code != W6ERR_OK && code != W6ERR_MQ_TIMEOUT) // a timed-out write stays queued
            return code;
        ++written;
    }
    if (next_ < oldest_.size())
        return W6ERR_OK;
    uint32_t code = writer_.queueCleared({{table_, static_cast<int64_t>(end_)}}, &notice_, kQueueWaitMs);
    if (code != W6ERR_OK && code != W6ERR_MQ_TIMEOUT)
        return code;
    phase_ = Phase::Announcing;
    return W6ERR_OK;
}

uint32_t TableClearing::announce()
{
    if (writer_.landedThrough() < notice_)
        return W6ERR_OK;
    result_.cleared = true;
    result_.revision = static_cast<int64_t>(end_);
    std::vector<uint64_t> deletions;
    for (const Stored &stored : oldest_) {
        if (!stored.deleted)
            continue;
        if (!writer_.onePerSubject()) {
            // Earlier versions of the record are in the stream too: they go
            // with it, found one by one.
            if (uint32_t code = writer_.purgeRecord(table_, stored.replId); code != W6ERR_OK)
                return code;
            continue;
        }
        deletions.push_back(stored.sequence);
    }
    if (uint32_t code = remover_.start(writer_.connection(), writer_.name(), std::move(deletions)); code != W6ERR_OK)
        return code;
    phase_ = Phase::Purging;
    return W6ERR_OK;
}

uint32_t TableClearing::purge()
{
    uint32_t code = W6ERR_OK;
    if (!remover_.done(code))
        return code;
    // Below the cut every record is gone or written again: what the writer
    // noted there tells nothing any more.
    from_ = end_;
    writer_.forgetNotedBelow(from_);
    stop(true);
    return W6ERR_OK;
}

uint32_t clearDeletedStep(DatastreamWriter &writer, uint32_t table, bool advance, ClearingStep &step)
{
    TableClearing clearing(writer, table);
    clearing.start(advance);
    uint32_t code = clearing.finish();
    step = clearing.result();
    return code;
}

} // namespace w6::feed
