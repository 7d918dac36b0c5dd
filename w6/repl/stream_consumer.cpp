#include "repl/stream_consumer.h"

#include "mq/permission_violation.h"
#include "w6sys.h"

namespace w6::repl {
namespace {

// The server's flow control needs heartbeats, and their absence is how the
// client library tells a consumer that died with its node: two missed
// ones and it reports.  An ephemeral consumer whose client vanished
// without unsubscribing is removed after a while.
constexpr int64_t kHeartbeatNs = 1'000'000'000;
constexpr int64_t kInactiveNs = 300'000'000'000;

struct Closure {
    std::shared_ptr<mq::LinkCore> core;
    uint64_t target = 0;
};

void onMessage(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    auto *c = static_cast<Closure *>(closure);
    c->core->queue().pushMessage(mq::Delivery{msg, c->target, 0, 0});
}

void onComplete(void *closure)
{
    delete static_cast<Closure *>(closure);
}

} // namespace

uint32_t streamRequestFailure(natsStatus status, jsErrCode jerr, const mq::Connection &conn)
{
    if (status == NATS_NO_MEMORY)
        return W6ERR_NO_MEMORY;
    if (status == NATS_NOT_PERMITTED)
        return W6ERR_MQ_PERMISSION_DENIED;
    uint32_t link = conn.core() ? conn.core()->status() : 0;
    bool linkUp = (link & W6MQ_STATUS_CONNECTED) != 0 && (link & W6MQ_STATUS_CONDITION) == 0;
    bool noLeader = status == NATS_NO_RESPONDERS || status == NATS_TIMEOUT || jerr == JSClusterNotAvailErr ||
                    jerr == JSClusterNotLeaderErr || jerr == JSStreamOfflineErr;
    // A request the router refused gets no answer either: without a look at
    // what the router said it would read as a stream without a leader.
    if (linkUp && noLeader && mq::requestDenied(conn.nats()))
        return W6ERR_MQ_PERMISSION_DENIED;
    if (linkUp && noLeader)
        return W6ERR_REPL_STREAM_UNAVAILABLE;
    return status == NATS_TIMEOUT ? W6ERR_MQ_TIMEOUT : W6ERR_MQ_NOT_CONNECTED;
}

uint32_t StreamConsumer::start(mq::Connection &conn, const std::string &stream, const std::string &filter,
                               uint64_t sequence, mq::DeliveryTarget *owner, int replicas)
{
    stop();
    jsCtx *js = conn.jetStream();
    if (js == nullptr)
        return W6ERR_MQ_NOT_CONNECTED;
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = stream.c_str();
    // What an ordered consumer is, but without the client library's own
    // reset of it after a reconnect: that reset runs on a library thread and
    // frees the consumer's name while an unsubscribe on the pumping thread
    // may still read it.  The datastream never needs the reset: when the
    // link comes back it ends, and the client resumes from its positions.
    // One subscriber, no acknowledgements and no drops (see the pending
    // limits below) keep the order and leave no gaps.
    options.Config.DeliverPolicy = js_DeliverByStartSequence;
    options.Config.OptStartSeq = sequence < 1 ? 1 : sequence;
    options.Config.AckPolicy = js_AckNone;
    options.Config.MaxDeliver = 1;
    options.Config.FlowControl = true;
    options.Config.Heartbeat = kHeartbeatNs;
    options.Config.MemoryStorage = true;
    options.Config.Replicas = replicas < 1 ? 1 : replicas;
    options.Config.InactiveThreshold = kInactiveNs;
    uint64_t target = conn.addTarget(owner);
    auto *closure = new Closure{conn.core(), target};
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsStatus s = js_Subscribe(&sub_, js, filter.c_str(), onMessage, closure, nullptr, &options, &jerr);
    if (s != NATS_OK) {
        delete closure;
        conn.removeTarget(target);
        sub_ = nullptr;
        return streamRequestFailure(s, jerr, conn);
    }
    // The queue in front of the pumping thread holds the stream back, not the
    // subscription's own limits: dropping here would cost a consumer reset.
    natsSubscription_SetPendingLimits(sub_, -1, -1);
    if (natsSubscription_SetOnCompleteCB(sub_, onComplete, closure) != NATS_OK) {
        conn.releaseSubscription(sub_);
        conn.removeTarget(target);
        sub_ = nullptr;
        // The handler may still hold the closure; leaking it is the safe choice.
        return W6ERR_INTERNAL;
    }
    conn_ = &conn;
    target_ = target;
    delivered_ = 0;
    conn.core()->watchConsumer(sub_, target, stream);
    return W6ERR_OK;
}

void StreamConsumer::stop()
{
    if (sub_ == nullptr)
        return;
    conn_->core()->unwatchConsumer(sub_);
    conn_->releaseSubscription(sub_);
    conn_->removeTarget(target_);
    sub_ = nullptr;
    conn_ = nullptr;
    target_ = 0;
}

bool StreamConsumer::inOrder(uint64_t delivered)
{
    // A count at or below the last one is a message sent again by a new
    // leader of the consumer: the datastream drops it by its position.
    if (delivered > delivered_ + 1)
        return false;
    if (delivered > delivered_)
        delivered_ = delivered;
    return true;
}

} // namespace w6::repl
