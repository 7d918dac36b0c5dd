// The part of a connection that the client library's threads touch: the
// status word, the inbound queue and the counter of link losses.  Shared
// (shared_ptr) with every callback closure, so a late callback never finds it
// gone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nats/nats.h>

#include "mq/inbound_queue.h"
#include "mq/permission_violation.h"
#include "mq/spent_messages.h"
#include "w6sys.h"

namespace w6::mq {

struct HandedOut;

class LinkCore {
public:
    explicit LinkCore(uint64_t queueBytes) : queue_(queueBytes) {}
    LinkCore(const LinkCore &) = delete;
    LinkCore &operator=(const LinkCore &) = delete;

    InboundQueue &queue() { return queue_; }
    // Where handed-out messages go when they are freed.
    SpentMessages &spent() { return spent_; }

    // The reply subject of the JetStream probe; set once before the link opens.
    const std::string &probeReply() const { return probeReply_; }
    void setProbeReply(std::string subject) { probeReply_ = std::move(subject); }

    uint32_t status() const { return status_.load(std::memory_order_acquire); }
    void setStatus(uint32_t status) { status_.store(status, std::memory_order_release); }

    // Link events from the client library's threads.  `userClosed` tells a
    // close we asked for from a loss for good.
    void onDisconnected();
    void onReconnected();
    void onClosed();
    void markUserClosing() { userClosing_.store(true, std::memory_order_release); }
    // The answer to the JetStream probe: up when the account's JetStream answered.
    void onProbeAnswer(bool jetStreamUp);
    // Answers to the probe so far: any answer shows that the router is alive.
    uint64_t probeAnswers() const { return probeAnswers_.load(std::memory_order_acquire); }
    // From a loss until the link is re-established (set before the loss's
    // notice is queued).
    bool linkDown() const { return linkDown_.load(std::memory_order_acquire); }
    // Counts link losses; a datastream that sees it change lost its link.
    uint64_t lossCount() const { return losses_.load(std::memory_order_acquire); }
    // The target id of the notice that the link was lost, which goes to
    // every datastream as soon as the loss is seen.
    static constexpr uint64_t kLinkTarget = UINT64_MAX;

    // Consumers whose trouble the client library reports on its own threads
    // (heartbeats missed, a gap in the delivered count, the consumer gone):
    // each report goes to the consumer's target as an event kConsumerTrouble
    // with the library's status as its code.
    // A subject the router denies the user is reported the same way with
    // the code NATS_NOT_PERMITTED: the consumer's own subscription, or the
    // flow-control answers of its stream (`stream`), which it cannot go on
    // without.
    static constexpr int32_t kConsumerTrouble = -1;
    void watchConsumer(natsSubscription *sub, uint64_t target, const std::string &stream);
    void unwatchConsumer(natsSubscription *sub);
    // `violation` is what the router said when `status` is NATS_NOT_PERMITTED.
    void onAsyncError(natsSubscription *sub, natsStatus status, const std::optional<PermissionViolation> &violation);

    // The message most recently handed out by W6MQGetMsg and still alive.
    // Set and read on the pumping thread; cleared from wherever the message
    // is freed.  True when `handout` was still the most recent one.
    HandedOut *lastHandout() const { return lastHandout_.load(std::memory_order_acquire); }
    void setLastHandout(HandedOut *handout) { lastHandout_.store(handout, std::memory_order_release); }
    bool clearHandout(HandedOut *handout)
    {
        return lastHandout_.compare_exchange_strong(handout, nullptr, std::memory_order_acq_rel);
    }

private:
    InboundQueue queue_;
    SpentMessages spent_;
    std::string probeReply_;
    std::atomic<uint32_t> status_{0};
    std::atomic<uint64_t> losses_{0};
    std::atomic<bool> linkDown_{false};
    std::atomic<uint64_t> probeAnswers_{0};
    std::atomic<bool> userClosing_{false};
    std::atomic<HandedOut *> lastHandout_{nullptr};
    struct Watched {
        natsSubscription *sub;
        uint64_t target;
        std::string deliverSubject;
        std::string flowControlPrefix;
        bool concerns(const PermissionViolation &violation) const;
    };
    void tellDenied(const Watched &watched);
    std::mutex watchLock_;
    std::vector<Watched> watched_; // guarded by watchLock_
    // The last subscription the router denied: its answer may come before
    // the consumer it concerns is watched.  Guarded by watchLock_.
    std::optional<PermissionViolation> deniedSubscription_;
};

// What a handed-out message came from.  It is the keeper of the message's
// body, so it lives exactly as long as the message and clears the handout
// slot when the message is freed.
//
// A datastream's message freed before it reached the replication client
// goes back to the front of the queue: the library's status poll pumps one
// message while the router link is not up and frees it unseen, and that
// link can come up between its look at the status and its pump.  Lost, a
// record would cost the datastream its consumer, and an event (above all
// the notice of a lost link) would leave it waiting for good.
struct HandedOut {
    natsMsg *nats = nullptr;   // owned; null for an event made by the platform
    uint64_t target = 0;       // datastream id
    int32_t event = 0;
    uint32_t code = 0;         // the body of an event notice
    bool dispatched = false;   // handed to its target (W6ReplProcessMessage)
    W6HMSG msg = nullptr;
    std::shared_ptr<LinkCore> core; // never null

    static void release(void *self);
};

} // namespace w6::mq
