// Removes messages of a stream by their sequences without a round trip
// each: every removal request goes out at once, and the answers are
// collected as they come.  A clearing removes thousands of deletions a
// second at the feed's full rate; one waiting request after the other
// would take most of that second.
//
// One thread starts and polls; the answers wait in a subscription of
// its own until it does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nats/nats.h>

namespace w6::feed {

class MessageRemover {
public:
    MessageRemover() = default;
    ~MessageRemover();
    MessageRemover(const MessageRemover &) = delete;
    MessageRemover &operator=(const MessageRemover &) = delete;

    // Asks the stream to remove each of `sequences`, and returns without
    // waiting for the answers.
    uint32_t start(natsConnection *nc, const std::string &stream, std::vector<uint64_t> sequences);
    // Whether every message is gone (also one that was gone already).
    // Refused or unanswered removals are asked again; W6ERR_MQ_TIMEOUT in
    // `code` once one of them has been refused or unanswered too often.
    bool done(uint32_t &code);

private:
    using Clock = std::chrono::steady_clock;
    enum class State : uint8_t { Asked, Removed, Refused };

    // Takes in the answers that have come.
    void collect();
    void take(natsMsg *msg);
    uint32_t ask(size_t index);
    void release();

    natsConnection *nc_ = nullptr;
    natsSubscription *sub_ = nullptr;
    std::string subject_; // the stream's removal request
    std::string inbox_;   // answers come to inbox_.<index>
    std::vector<uint64_t> sequences_;
    std::vector<int> tries_;
    Clock::time_point askedAt_;
    std::vector<State> states_;
    size_t open_ = 0; // not removed yet
};

} // namespace w6::feed
