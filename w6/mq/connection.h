// A router connection: one NATS connection, its status word, the queue of
// what arrived for it and the sends that wait for replies.
//
// Thread rules: connect, disconnect, getMessage and the datastream targets
// belong to the pumping thread (the one that calls W6MQGetMsg).  status,
// post and asyncSend may be called from other threads too, but not while
// the connection connects, disconnects or is freed.  Reply callbacks and
// time-out notices run only inside getMessage.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nats/nats.h>

#include "mq/connect_settings.h"
#include "mq/link_core.h"
#include "mq/pending_replies.h"
#include "w6sys.h"

namespace w6::mq {

// Something that takes the messages queued for it (a datastream).  Called on
// the pumping thread from W6ReplProcessMessage.
class DeliveryTarget {
public:
    virtual ~DeliveryTarget() = default;
    virtual void deliver(HandedOut &origin, W6HMSG msg) = 0;
    // The link was lost (told at once, not when it is back); `msg` is the
    // notice.
    virtual void linkLost(W6HMSG msg) = 0;
    // The connection was closed or freed: the target must not use it again.
    virtual void connectionClosed() = 0;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // False for a pointer that is no live connection (freed, or never one).
    bool alive() const { return magic_ == kMagic; }

    uint32_t connect(const char *connectString);
    uint32_t disconnect();
    uint32_t status();
    uint32_t getMessage(W6HMSG *out, uint32_t waitMs);
    uint32_t nodeName(char *buffer, uint32_t *length);
    uint32_t post(W6HMSG msg);
    uint32_t asyncSend(W6HMSG msg, uint32_t timeoutMs, W6MQReplyFunc callback, void *context);
    uint32_t login(const char *login, uint32_t *result);
    uint32_t logout();

    // For the replication client (pumping thread).
    natsConnection *nats() const { return nats_; }
    jsCtx *jetStream() const { return js_; }
    const std::shared_ptr<LinkCore> &core() const { return core_; }
    const ConnectSettings &settings() const { return settings_; }
    uint64_t addTarget(DeliveryTarget *target);
    void removeTarget(uint64_t id);
    // Unsubscribes `sub` and frees it once the client library's read loop
    // can no longer deliver to it: now, after a round trip through the
    // router, or at the latest when the connection closes.
    void releaseSubscription(natsSubscription *sub);
    // Sends the JetStream probe now; its answer moves core()->probeAnswers().
    void askRouter();
    // Queues the event `event` for `target` once `when` has come (pumping
    // thread): a datastream's later retry, without holding the pump.
    void wakeAt(uint64_t target, int32_t event, std::chrono::steady_clock::time_point when);
    // Hands the message most recently returned by getMessage to its target;
    // false when it is no message of a target.
    bool dispatch(W6HMSG msg);

private:
    static constexpr uint32_t kMagic = 0x57364D51; // "W6MQ"

    void closeLink();
    // Frees the subscriptions unsubscribed before the last round trip or
    // close.
    void freeRetired();
    // The reply subscription and the JetStream context of a fresh link;
    // called with sendLock_ held.
    natsStatus startReplies();
    // Each runs what is due; true when a callback ran.
    bool runArrivedReplies();
    bool runExpiredReplies();
    void finishReply(const PendingReplies::Entry &entry, natsMsg *reply);
    void probeRouter();
    // Publishes the JetStream probe; called with sendLock_ held and a link.
    void sendProbe();
    // The next queued message, waiting at most `waitMs` (pumping thread).
    uint32_t takeMessage(W6HMSG *out, uint32_t waitMs);
    // The platform message around a queued delivery; its target learns of
    // it through dispatch.
    W6HMSG handOut(const Delivery &delivery);
    uint32_t sendRequest(const char *subject, const std::string &body, std::string &answer);

    uint32_t magic_ = kMagic;
    ConnectSettings settings_;
    std::shared_ptr<LinkCore> core_;
    natsConnection *nats_ = nullptr;
    jsCtx *js_ = nullptr;
    natsSubscription *replySub_ = nullptr;
    std::string inbox_; // "<inbox>." prefix of reply subjects
    PendingReplies pending_;
    std::chrono::steady_clock::time_point lastProbe_{};
    std::mutex sendLock_; // guards nats_ against disconnect while another thread sends
    std::string loginName_;
    std::string replySubject_; // scratch of asyncSend, guarded by sendLock_
    std::map<uint64_t, DeliveryTarget *> targets_; // pumping thread only
    uint64_t nextTarget_ = 1;
    std::vector<natsSubscription *> retired_; // pumping thread only
    std::vector<natsSubscription *> parked_;  // released while the link was down; pumping thread only
    // Releases the parked subscriptions once the router link is up.
    void releaseParked();
    struct WakeUp {
        std::chrono::steady_clock::time_point when;
        uint64_t target;
        int32_t event;
    };
    std::vector<WakeUp> wakeUps_; // pumping thread only
    // Queues the wake-ups due at `now`; the earliest one still to come.
    std::optional<std::chrono::steady_clock::time_point> queueDueWakeUps(std::chrono::steady_clock::time_point now);
};

} // namespace w6::mq

// The handle of the C interface.
struct W6Conn final : w6::mq::Connection {};
