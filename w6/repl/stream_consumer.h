// A consumer of a datastream's stream: the server replays the stream from a
// sequence in order, and every message goes to the
// connection's queue tagged with the datastream's target id.
//
// Owned by the datastream on the pumping thread.  The message handler runs
// on a client library thread and touches only the shared link core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nats/nats.h>

#include "mq/link_core.h"

namespace w6::repl {

class StreamConsumer {
public:
    StreamConsumer() = default;
    ~StreamConsumer() { stop(); }
    StreamConsumer(const StreamConsumer &) = delete;
    StreamConsumer &operator=(const StreamConsumer &) = delete;

    // Starts consuming `stream` (subjects under `filter`) at `sequence`.  A
    // code on failure.
    uint32_t start(jsCtx *js, const std::string &stream, const std::string &filter, uint64_t sequence,
                   const std::shared_ptr<mq::LinkCore> &core, uint64_t target);
    void stop();
    bool running() const { return sub_ != nullptr; }

private:
    natsSubscription *sub_ = nullptr;
};

} // namespace w6::repl
