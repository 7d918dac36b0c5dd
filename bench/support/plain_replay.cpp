/*
 * Reads a stream in three ways and counts what arrives, each message passing through the same copy
 * so that the readers do equal work on the data. The callback reader shares its count with the
 * waiting caller under a lock; the synchronous and pull readers do everything on the caller's
 * thread. Each gives up its subscription before it returns the count.
 */
#include "support/plain_replay.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "mq/subscription_release.h"

namespace morva::bench {
namespace {

// Copies the message's bytes out, as the platform copies a record's into
// the record its callback gets (the buffer is reused, as the record is).
void touch(natsMsg *msg, std::vector<char> &copy)
{
    // The buffer grows to the largest message so far and never shrinks, so later messages cost a
    // copy but no allocation.
    auto size = static_cast<size_t>(natsMsg_GetDataLength(msg));
    if (copy.size() < size)
        copy.resize(size);
    std::memcpy(copy.data(), natsMsg_GetData(msg), size);
    // Keeps the compiler from dropping the copy, whose result nothing reads.
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
}

// Written on the client library's thread, read on the caller's: every
// access holds the lock.
struct PlainReplay {
    std::mutex lock;
    std::condition_variable moved;
    uint64_t seen = 0;
    uint64_t wanted = 0;
    std::vector<char> copy; // the client library's thread only
};

void countPlain(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    auto *replay = static_cast<PlainReplay *>(closure);
    // The copy and the destroy come before the lock, so the waiting thread is held up only for the
    // count.
    touch(msg, replay->copy);
    natsMsg_Destroy(msg);
    std::lock_guard<std::mutex> guard(replay->lock);
    // Notifies at the wanted count alone; a wake-up per message would add thread switches to what
    // is measured.
    if (++replay->seen == replay->wanted)
        replay->moved.notify_one();
}

// An ordered consumer of the whole stream, as the fastest plain reader has.
jsSubOptions orderedOptions(const char *stream)
{
    // The options hold the `stream` pointer itself, so the name must stay valid until the
    // subscribe call has used it.
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = stream;
    options.Ordered = true;
    return options;
}

} // namespace

uint64_t replayPlain(jsCtx *js, const char *stream, const char *filter, uint64_t wanted, int64_t stallMs)
{
    PlainReplay replay;
    // Set before subscribing, because the callback may run on the library's thread before the
    // subscribe call returns.
    replay.wanted = wanted;
    jsSubOptions options = orderedOptions(stream);
    natsSubscription *sub = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_Subscribe(&sub, js, filter, countPlain, &replay, nullptr, &options, &jerr) != NATS_OK)
        return 0;
    // Lifts the limits on queued messages, as a stream faster than the callback would otherwise
    // overrun them and lose messages.
    natsSubscription_SetPendingLimits(sub, -1, -1);
    std::unique_lock<std::mutex> guard(replay.lock);
    uint64_t before = 0;
    // Waits while the replay moves on; a stall ends it short.
    do {
        // Each round compares the count with the one at its start. With 1000 wanted, rounds ending
        // at 400, 700 and 700 stop after the third and answer 700. A stall is thus noticed between
        // one and two `stallMs` after the last message.
        before = replay.seen;
        replay.moved.wait_for(guard, std::chrono::milliseconds(stallMs), [&] { return replay.seen == replay.wanted; });
    } while (replay.seen != replay.wanted && replay.seen != before);
    // The callback needs this lock to finish, so it must be free while the subscription drains.
    // `replay` lives on this stack, so no callback may still use it after the return.
    guard.unlock();
    w6::mq::drainAndRelease(sub, 2000);
    std::lock_guard<std::mutex> settled(replay.lock);
    return replay.seen;
}

uint64_t replayPlainSync(jsCtx *js, const char *stream, const char *filter, uint64_t wanted, int64_t stallMs,
                         ReplayTimes *times)
{
    jsSubOptions options = orderedOptions(stream);
    natsSubscription *sub = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_SubscribeSync(&sub, js, filter, nullptr, &options, &jerr) != NATS_OK)
        return 0;
    natsSubscription_SetPendingLimits(sub, -1, -1);
    std::vector<char> copy;
    uint64_t seen = 0;
    natsMsg *msg = nullptr;
    // Here `stallMs` bounds the wait for each single message, so a slow but steady stream is read
    // to the end.
    while (seen < wanted && natsSubscription_NextMsg(&msg, sub, stallMs) == NATS_OK) {
        touch(msg, copy);
        natsMsg_Destroy(msg);
        // The clock is read after the copy. One message gives equal first and last times; none
        // leaves `times` untouched.
        if (times != nullptr) {
            times->last = std::chrono::steady_clock::now();
            if (seen == 0)
                times->first = times->last;
        }
        ++seen;
    }
    w6::mq::drainAndRelease(sub, 2000);
    return seen;
}

uint64_t replayPlainPull(jsCtx *js, const char *stream, const char *filter, uint64_t wanted, int64_t stallMs)
{
    constexpr int kBatch = 1024;
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = stream;
    // No acknowledgements, so this reader sends none per message, and the consumer's state is kept
    // in memory.
    options.Config.AckPolicy = js_AckNone;
    options.Config.MemoryStorage = true;
    natsSubscription *sub = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_PullSubscribe(&sub, js, filter, nullptr, nullptr, &options, &jerr) != NATS_OK)
        return 0;
    std::vector<char> copy;
    uint64_t seen = 0;
    while (seen < wanted) {
        natsMsgList list{};
        // The last fetch asks just for the rest: 2500 wanted gives batches of 1024, 1024 and 452.
        // Comparing before the cast keeps a large remainder from being cut to an int.
        int batch = wanted - seen < kBatch ? static_cast<int>(wanted - seen) : kBatch;
        if (natsSubscription_Fetch(&list, sub, batch, stallMs, &jerr) != NATS_OK)
            break;
        for (int i = 0; i < list.Count; ++i)
            touch(list.Msgs[i], copy);
        // A fetch may bring fewer than asked, so the list's own count is added. Destroying the
        // list frees its messages too.
        seen += static_cast<uint64_t>(list.Count);
        natsMsgList_Destroy(&list);
    }
    natsSubscription_Unsubscribe(sub);
    natsSubscription_Destroy(sub);
    return seen;
}

} // namespace morva::bench
