// Many datastreams read at once on one connection: the streams, the plain
// libnats readers they are measured against, and a count of the consumers
// the server makes meanwhile (from its own advisories, so that it counts
// every creation whoever asked for it).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <nats/nats.h>

namespace morva::bench {

// Streams MANY000, MANY001, ... with `records` records of one small table
// each (and the scheme message).  Their names; empty when writing failed.
std::vector<std::string> fillManyStreams(natsConnection *nc, jsCtx *js, int streams, int records);

// Counts the consumers the server creates while it lives.
class ConsumerCreations {
public:
    explicit ConsumerCreations(natsConnection *nc);
    ~ConsumerCreations();
    ConsumerCreations(const ConsumerCreations &) = delete;
    ConsumerCreations &operator=(const ConsumerCreations &) = delete;
    uint64_t count() const { return count_.load(std::memory_order_acquire); }

private:
    natsSubscription *sub_ = nullptr;
    std::atomic<uint64_t> count_{0};
};

// What reading every stream at once took.
struct ManyReplay {
    double openMs = 0;       // until every reader had its first message
    uint64_t messages = 0;   // received in all
    bool complete = false;   // every reader received all of its stream
};

// Plain ordered consumers with callbacks on `js`, one per stream, each
// until it has `wanted` messages (or the streams stall for `stallMs`).
ManyReplay replayManyPlain(jsCtx *js, const std::vector<std::string> &streams, uint64_t wanted,
                           int64_t stallMs = 10000);

} // namespace morva::bench
