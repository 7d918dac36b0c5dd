// Publishes into one stream without waiting for each acknowledgement, and
// makes sure that every message lands, exactly once and in the order given.
//
// Each message carries the stream sequence it must follow (the expected
// last sequence): the server stores it only right after its predecessor,
// so the stream always holds a prefix of what was published and never a
// later message without an earlier one.  A refused or unacknowledged
// message is kept; once everything in flight has settled, the window asks
// the stream how far it got, drops the messages that did land, and
// publishes the rest again in their order.  A message thus ends at the
// sequence that publish() announced unless somebody else writes to the
// stream meanwhile; then the rest follows that writer's messages.
//
// One thread publishes; libnats reports refusals on its own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nats/nats.h>

namespace w6::feed {

class PublishWindow {
public:
    // At most this many messages are in flight.
    static constexpr int64_t kDefaultWindow = 4096;

    PublishWindow() = default;
    ~PublishWindow();
    PublishWindow(const PublishWindow &) = delete;
    PublishWindow &operator=(const PublishWindow &) = delete;

    // Publishes into `stream` through its own JetStream context on `nc`,
    // starting after the stream's current last message.
    uint32_t open(natsConnection *nc, const std::string &stream, int64_t window = kDefaultWindow);
    bool isOpen() const { return js_ != nullptr; }

    // Publishes `msg` (taken in every case) as the stream's next message;
    // `sequence` receives the sequence it gets.  Waits at most `waitMs` for
    // room in the window; a message that could not go out yet is kept and
    // sent by a later call (W6ERR_MQ_TIMEOUT then).
    uint32_t publish(natsMsg *msg, uint64_t &sequence, int64_t waitMs);
    // Waits until every message published so far is in the stream,
    // publishing the refused ones again.  W6ERR_MQ_TIMEOUT when `waitMs`
    // ran out first; the messages are kept for the next call.
    uint32_t flush(int64_t waitMs);
    // Tells the window about a message written past it (after a flush).
    void written(uint64_t sequence);
    // The sequence of the last message handed to the stream.
    uint64_t announced() const { return last_; }
    // Every message up to this sequence is in the stream: each one is
    // stored only right after its predecessor, so one acknowledgement
    // speaks for all before it.
    uint64_t landedThrough() const { return landed_; }
    // How many more messages fit in the window now.
    int64_t room() const { return size_ - static_cast<int64_t>(sent_ - answers_); }

private:
    struct Unsettled {
        natsMsg *msg = nullptr;
        uint64_t sequence = 0;
        bool maybeStored = false; // no answer came: it may have landed
    };
    using Clock = std::chrono::steady_clock;

    // Every answer, on libnats's thread; the message is ours then.
    static void onAnswer(jsCtx *js, natsMsg *msg, jsPubAck *ack, jsPubAckErr *refusal, void *closure);
    static uint64_t sequenceOf(natsMsg *msg);
    // Waits until nothing is in flight; W6ERR_MQ_TIMEOUT when `deadline`
    // came first.
    uint32_t awaitAnswers(Clock::time_point deadline);
    // Counts the time without any answer; once it is too long, takes back
    // everything in flight as unanswered and says so.
    bool noteSilence();
    uint32_t send(natsMsg *&msg, uint64_t sequence, Clock::time_point deadline);
    uint32_t settle(Clock::time_point deadline);
    uint32_t republish(std::vector<Unsettled> &kept, Clock::time_point deadline);
    bool landed(const Unsettled &kept, uint64_t streamLast);
    bool streamLast(uint64_t &last, Clock::time_point deadline);
    void keep(Unsettled kept);
    void noteLanded(uint64_t sequence);
    void pause(Clock::time_point deadline);

    jsCtx *js_ = nullptr;
    std::string stream_;
    uint64_t last_ = 0; // the sequence of the last message handed to the stream
    int64_t backoffMs_ = 0;
    std::optional<Clock::time_point> silentSince_;
    uint64_t answersBefore_ = 0;
    int64_t size_ = 0;
    uint64_t sent_ = 0;
    std::atomic<uint64_t> answers_{0}; // also counts those taken back unanswered
    std::atomic<uint64_t> landed_{0};
    std::mutex keptLock_;
    std::vector<Unsettled> kept_;   // refused or unanswered, in any order
    std::atomic<bool> failing_{false};
};

} // namespace w6::feed
