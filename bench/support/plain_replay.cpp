#include "support/plain_replay.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "mq/subscription_release.h"

namespace morva::bench {
namespace {

struct PlainReplay {
    std::mutex lock;
    std::condition_variable done;
    uint64_t seen = 0;
    uint64_t wanted = 0;
};

void countPlain(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    auto *replay = static_cast<PlainReplay *>(closure);
    benchmark::DoNotOptimize(natsMsg_GetData(msg));
    natsMsg_Destroy(msg);
    if (++replay->seen == replay->wanted) {
        std::lock_guard<std::mutex> guard(replay->lock);
        replay->done.notify_one();
    }
}

} // namespace

void replayPlain(jsCtx *js, const char *stream, const char *filter, uint64_t wanted)
{
    PlainReplay replay;
    replay.wanted = wanted;
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = stream;
    options.Ordered = true;
    natsSubscription *sub = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_Subscribe(&sub, js, filter, countPlain, &replay, nullptr, &options, &jerr) != NATS_OK)
        return;
    natsSubscription_SetPendingLimits(sub, -1, -1);
    std::unique_lock<std::mutex> guard(replay.lock);
    replay.done.wait(guard, [&] { return replay.seen == replay.wanted; });
    guard.unlock();
    w6::mq::drainAndRelease(sub, 2000);
}

} // namespace morva::bench
