#include "repl/stream_consumer.h"

#include "common/fault_point.h"
#include "mq/permission_violation.h"
#include "w6sys.h"

namespace w6::repl {
namespace {

// The server's flow control needs heartbeats, and their absence is how the
// client library tells a consumer that died with its node: two missed
// ones and it reports, so a dead consumer is noticed 1 to 1.5 s after its
// last word.  A router that only paused is reported too; the datastream
// keeps a consumer that delivers again after such a report.  An ephemeral
// consumer whose client vanished without unsubscribing is removed after a
// while.
constexpr int64_t kHeartbeatNs = 500'000'000;
constexpr int64_t kInactiveNs = 300'000'000'000;
// Far above what flow control lets a consumer have on the way (measured:
// about 1.2 MB, 23,000 small records, with a reader that does not keep up).
constexpr int kPendingMessages = 262144;
constexpr int kPendingBytes = 64 * 1024 * 1024;
// Messages on the way to one consumer at most, and how many the pump takes
// before it acknowledges them: small enough to keep a hundred lagging
// datastreams in a few MB, large enough that the acknowledgements never
// hold back a replay running at full speed.
constexpr int64_t kWindow = 1024;
constexpr uint64_t kAckEvery = 256;
constexpr int64_t kAckWaitNs = 300'000'000'000;

void onMessage(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    auto *c = static_cast<StreamConsumer::Closure *>(closure);
    c->arrivals.fetch_add(1, std::memory_order_relaxed);
    c->core->queue().pushMessage(mq::Delivery{msg, c->target, 0, 0});
}

void onComplete(void *closure)
{
    delete static_cast<StreamConsumer::Closure *>(closure);
}

// A token nobody else uses: the consumer's name, which is ours so that a
// consumer whose creation failed can still be deleted, and its delivery
// subject.  Empty when no memory was left.
std::string uniqueToken()
{
    char *inbox = nullptr;
    if (natsInbox_Create(&inbox) != NATS_OK)
        return {};
    std::string unique(inbox);
    natsInbox_Destroy(inbox);
    return unique.substr(unique.rfind('.') + 1);
}

// Asks the server to delete a consumer without waiting for the answer: the
// pump must not wait on a server that is slow already.  Sent on the same
// connection after the creation, it is handled after it.
void deleteWithoutWaiting(mq::Connection &conn, const std::string &stream, const std::string &name)
{
    if (name.empty())
        return;
    char *inbox = nullptr;
    if (natsInbox_Create(&inbox) != NATS_OK)
        return;
    std::string api = "$JS.API.CONSUMER.DELETE." + stream + "." + name;
    natsConnection_PublishRequest(conn.nats(), api.c_str(), inbox, nullptr, 0);
    natsInbox_Destroy(inbox);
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
    std::string name = uniqueToken();
    std::string deliverTo = "_INBOX." + uniqueToken();
    if (name.empty() || deliverTo.size() == 7)
        return W6ERR_NO_MEMORY;
    jsSubOptions options;
    jsSubOptions_Init(&options);
    configure(options.Config, filter, sequence, replicas, name, deliverTo);
    if (uint32_t code = create(conn, stream, options.Config); code != W6ERR_OK)
        return code;
    // Bound to the consumer made above, the client library checks it against
    // the same settings, answers its flow control and watches its heartbeats.
    options.Stream = stream.c_str();
    options.Consumer = name.c_str();
    options.ManualAck = true; // the pump acknowledges, not the handler that queues
    uint64_t target = conn.addTarget(owner);
    auto *closure = new Closure{conn.core(), target, {}};
    jsErrCode jerr = static_cast<jsErrCode>(0);
    // The client library checks a subject given against the consumer's
    // filter; it takes the delivery subject from the consumer itself.
    const char *subject = filter.empty() ? deliverTo.c_str() : filter.c_str();
    natsStatus s = js_Subscribe(&sub_, js, subject, onMessage, closure, nullptr, &options, &jerr);
    if (s != NATS_OK) {
        delete closure;
        conn.removeTarget(target);
        sub_ = nullptr;
        deleteWithoutWaiting(conn, stream, name);
        return streamRequestFailure(s, jerr, conn);
    }
    // Flow control holds the server back once what it sent is not taken:
    // the library answers it only when the handler has taken the messages
    // before it, and the handler waits while the connection's queue is
    // full.  The limits lie above what flow control lets through, so they
    // never drop a message (a drop would cost a new consumer); they keep a
    // runaway server from growing the process without bound.
    natsSubscription_SetPendingLimits(sub_, kPendingMessages, kPendingBytes);
    if (natsSubscription_SetOnCompleteCB(sub_, onComplete, closure) != NATS_OK) {
        conn.releaseSubscription(sub_);
        conn.removeTarget(target);
        deleteWithoutWaiting(conn, stream, name);
        sub_ = nullptr;
        // The handler may still hold the closure; leaking it is the safe choice.
        return W6ERR_INTERNAL;
    }
    conn_ = &conn;
    stream_ = stream;
    name_ = name;
    target_ = target;
    closure_ = closure;
    delivered_ = 0;
    unacknowledged_ = 0;
    conn.core()->watchConsumer(sub_, target, stream);
    return W6ERR_OK;
}

void StreamConsumer::configure(jsConsumerConfig &config, const std::string &filter, uint64_t sequence, int replicas,
                               const std::string &name, const std::string &deliverTo)
{
    jsConsumerConfig_Init(&config);
    config.Name = name.c_str();
    config.DeliverSubject = deliverTo.c_str();
    config.FilterSubject = filter.empty() ? nullptr : filter.c_str();
    // What an ordered consumer is, but without the client library's own
    // reset of it after a reconnect: that reset runs on a library thread and
    // frees the consumer's name while an unsubscribe on the pumping thread
    // may still read it.  The datastream never needs the reset: when the
    // link comes back it ends, and the client resumes from its positions.
    // One subscriber, one delivery of each message and no drops (see the
    // pending limits) keep the order and leave no gaps.
    config.DeliverPolicy = js_DeliverByStartSequence;
    config.OptStartSeq = sequence < 1 ? 1 : sequence;
    // The server keeps at most a window of messages unacknowledged on the
    // way, and the pump acknowledges what it took (all before at once):
    // what waits in the client for a reader that lags is bounded per
    // consumer, whatever the number of datastreams on the connection.  A
    // message is never sent again (one delivery), so an acknowledgement
    // late beyond the wait loses nothing either.
    config.AckPolicy = js_AckAll;
    config.MaxAckPending = kWindow;
    config.AckWait = kAckWaitNs;
    config.MaxDeliver = 1;
    config.FlowControl = true;
    config.Heartbeat = kHeartbeatNs;
    config.MemoryStorage = true;
    config.Replicas = replicas < 1 ? 1 : replicas;
    config.InactiveThreshold = kInactiveNs;
}

uint32_t StreamConsumer::create(mq::Connection &conn, const std::string &stream, const jsConsumerConfig &config)
{
    static FaultPoint creations("js_AddConsumer");
    if (uint32_t injected = 0; creations.hit(injected))
        return injected;
    jsConsumerInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsStatus s = js_AddConsumer(&info, conn.jetStream(), stream.c_str(), const_cast<jsConsumerConfig *>(&config),
                                  nullptr, &jerr);
    jsConsumerInfo_Destroy(info);
    if (s == NATS_OK)
        return W6ERR_OK;
    // The server may make it after we stopped waiting.
    deleteWithoutWaiting(conn, stream, config.Name);
    uint32_t code = streamRequestFailure(s, jerr, conn);
    // The stream answered a moment ago: a creation that outlasts the
    // time-out is a slow one, not a stream without a leader.
    return code == W6ERR_REPL_STREAM_UNAVAILABLE && s == NATS_TIMEOUT ? W6ERR_MQ_TIMEOUT : code;
}

void StreamConsumer::stop()
{
    if (sub_ == nullptr)
        return;
    conn_->core()->unwatchConsumer(sub_);
    conn_->releaseSubscription(sub_);
    // A consumer we made and bound to is ours to delete; while the link is
    // down the request waits in the client library's buffer for the link.
    deleteWithoutWaiting(*conn_, stream_, name_);
    conn_->removeTarget(target_);
    sub_ = nullptr;
    conn_ = nullptr;
    closure_ = nullptr;
    target_ = 0;
}

uint64_t StreamConsumer::arrivals() const
{
    return closure_ != nullptr ? closure_->arrivals.load(std::memory_order_relaxed) : 0;
}

void StreamConsumer::taken(natsMsg *msg)
{
    if (++unacknowledged_ < kAckEvery || conn_ == nullptr)
        return;
    unacknowledged_ = 0;
    if (const char *reply = natsMsg_GetReply(msg))
        natsConnection_Publish(conn_->nats(), reply, nullptr, 0);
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
