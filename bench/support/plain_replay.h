// The baselines of the replay benchmarks: a stream read with nothing but
// the client library, by its own ordered push consumer (with a callback, or
// synchronously with natsSubscription_NextMsg) or by a pull consumer
// fetching in batches.  Each copies every message's bytes out, as the
// platform copies each record into the record it hands its callback.
#pragma once

#include <chrono>
#include <cstdint>

#include <nats/nats.h>

namespace morva::bench {

// Reads `stream` (subjects under `filter`) from its start until `wanted`
// messages arrived or the stream stalls for `stallMs`, touching each one's
// data.  Answers how many messages arrived: 0 when the consumer could not
// be made, fewer than `wanted` when the stream stalled.
uint64_t replayPlain(jsCtx *js, const char *stream, const char *filter, uint64_t wanted, int64_t stallMs = 10000);
// When the first and the last message of a replay arrived.
struct ReplayTimes {
    std::chrono::steady_clock::time_point first;
    std::chrono::steady_clock::time_point last;
};
uint64_t replayPlainSync(jsCtx *js, const char *stream, const char *filter, uint64_t wanted,
                         int64_t stallMs = 10000, ReplayTimes *times = nullptr);
uint64_t replayPlainPull(jsCtx *js, const char *stream, const char *filter, uint64_t wanted,
                         int64_t stallMs = 10000);

} // namespace morva::bench
