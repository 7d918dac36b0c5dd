// A consumer of a datastream's stream: the server replays the stream from a
// sequence in order, and every message goes to the
// connection's queue tagged with the datastream's target id.
//
// Owned by the datastream on the pumping thread.  The message handler runs
// on a client library thread and touches only the shared link core.
#pragma once

#include <cstdint>
#include <string>

#include <nats/nats.h>

#include "mq/connection.h"

namespace w6::repl {

class StreamConsumer {
public:
    StreamConsumer() = default;
    ~StreamConsumer() { stop(); }
    StreamConsumer(const StreamConsumer &) = delete;
    StreamConsumer &operator=(const StreamConsumer &) = delete;

    // Starts consuming `stream` (subjects under `filter`) at `sequence`.  A
    // code on failure.
    uint32_t start(mq::Connection &conn, const std::string &stream, const std::string &filter, uint64_t sequence,
                   uint64_t target);
    // Must come before the connection is freed; the connection's close
    // tells its datastreams, which stop their consumers.
    void stop();
    bool running() const { return sub_ != nullptr; }

private:
    natsSubscription *sub_ = nullptr;
    mq::Connection *conn_ = nullptr; // the connection of sub_
};

} // namespace w6::repl
