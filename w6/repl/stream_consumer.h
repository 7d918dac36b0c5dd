// A consumer of a datastream's stream: the server replays the stream from a
// sequence in order, and every message goes to the connection's queue
// tagged with the consumer's own target id, so that a consumer that was
// replaced leaves nothing behind: what it queued is dropped with its id.
//
// Owned by the datastream on the pumping thread.  The message handler runs
// on a client library thread and touches only the shared link core.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <nats/nats.h>

#include "mq/connection.h"

namespace w6::repl {

// The code of a failed request about a stream: the link is down, the
// router denied the request, or (the link being up) nobody answers for the
// stream: no reachable leader, as on a cluster that is electing one or has
// lost its quorum.
uint32_t streamRequestFailure(natsStatus status, jsErrCode jerr, const mq::Connection &conn);

class StreamConsumer {
public:
    StreamConsumer() = default;
    ~StreamConsumer() { stop(); }
    StreamConsumer(const StreamConsumer &) = delete;
    StreamConsumer &operator=(const StreamConsumer &) = delete;

    // Starts consuming `stream` (subjects under `filter`) at `sequence`,
    // with as many copies of the consumer's state as the stream has
    // (`replicas`), so that the consumer outlives the node it leads on.
    // Messages and trouble reports go to `owner`.  A code on failure.
    uint32_t start(mq::Connection &conn, const std::string &stream, const std::string &filter, uint64_t sequence,
                   mq::DeliveryTarget *owner, int replicas);
    // Must come before the connection is freed; the connection's close
    // tells its datastreams, which stop their consumers.
    void stop();
    bool running() const { return sub_ != nullptr; }
    // Checks the consumer's delivered count of a message: false when it
    // skips a message (lost between a leader that died and the next).
    bool inOrder(uint64_t delivered);
    // The pump took `msg`, a message of this consumer: the server may send
    // more (acknowledged in batches).
    void taken(natsMsg *msg);
    // Messages the server sent this consumer so far, counted as they arrive
    // (before the pump takes them): a consumer whose count moves is alive.
    uint64_t arrivals() const;

    // What the message handler needs, on a client library thread.
    struct Closure {
        std::shared_ptr<mq::LinkCore> core;
        uint64_t target = 0;
        std::atomic<uint64_t> arrivals{0};
    };

private:
    // The consumer `name` of the stream's subjects under `filter` (all of
    // them when empty) from `sequence` on, pushing to `deliverTo`.
    static void configure(jsConsumerConfig &config, const std::string &filter, uint64_t sequence, int replicas,
                          const std::string &name, const std::string &deliverTo);
    // Makes the consumer; a code on failure, after which none of its name
    // is left on the server.
    static uint32_t create(mq::Connection &conn, const std::string &stream, const jsConsumerConfig &config);

    natsSubscription *sub_ = nullptr;
    mq::Connection *conn_ = nullptr; // the connection of sub_
    std::string stream_;
    std::string name_; // of the consumer on the server
    uint64_t target_ = 0;
    Closure *closure_ = nullptr; // freed by the subscription once it ends
    uint64_t delivered_ = 0;
    uint64_t unacknowledged_ = 0; // messages taken since the last acknowledgement
};

} // namespace w6::repl
