#include "mq/connection.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "mq/bounded_connect.h"
#include "mq/jetstream_answers.h"
#include "mq/link_watch.h"
#include "mq/message_codec.h"
#include "mq/nats_security.h"
#include "mq/router_login.h"
#include "mq/subject_names.h"
#include "mq/subscription_release.h"

namespace w6::mq {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kProbeSubject = "$JS.API.INFO";
constexpr auto kProbeInterval = std::chrono::seconds(1);
constexpr uint32_t kConnectGraceMs = 1000;

// Closures handed to the client library own a reference to the core, so a
// callback that runs late still finds it.
using CoreRef = std::shared_ptr<LinkCore>;

void releaseCoreRef(void *closure)
{
    delete static_cast<CoreRef *>(closure);
}

std::string probeReplySubject(const std::string &inbox)
{
    return inbox + "0";
}

void onDisconnected(natsConnection *, void *closure)
{
    (*static_cast<CoreRef *>(closure))->onDisconnected();
}

void onReconnected(natsConnection *nc, void *closure)
{
    LinkCore &core = **static_cast<CoreRef *>(closure);
    core.onReconnected();
    // Ask at once whether JetStream answers again, so the router link comes
    // up without waiting for the pumping thread.
    natsConnection_PublishRequest(nc, kProbeSubject, core.probeReply().c_str(), nullptr, 0);
}

void onAsyncError(natsConnection *nc, natsSubscription *sub, natsStatus status, void *closure)
{
    std::optional<PermissionViolation> violation;
    if (status == NATS_NOT_PERMITTED)
        violation = lastPermissionViolation(nc);
    (*static_cast<CoreRef *>(closure))->onAsyncError(sub, status, violation);
}

void onClosed(natsConnection *, void *closure)
{
    auto *ref = static_cast<CoreRef *>(closure);
    (*ref)->onClosed();
    delete ref;
}

bool jetStreamAnswered(natsMsg *msg)
{
    if (natsMsg_IsNoResponders(msg))
        return false;
    return streamServiceAnswered(
        std::string_view(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg))));
}

// Replies arrive on "<inbox><id>"; id 0 is the JetStream probe.
void onReply(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    LinkCore &core = **static_cast<CoreRef *>(closure);
    std::string_view subject(natsMsg_GetSubject(msg));
    size_t dot = subject.rfind('.');
    uint64_t id = 0;
    std::string_view digits = subject.substr(dot + 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (dot == std::string_view::npos || error != std::errc() || end != digits.data() + digits.size()) {
        natsMsg_Destroy(msg);
        return;
    }
    if (id == 0) {
        core.onProbeAnswer(jetStreamAnswered(msg));
        natsMsg_Destroy(msg);
        return;
    }
    core.queue().pushReply(ReplyArrival{msg, id});
}

// Why a first connect did not come up: the server refused the credentials,
// or it could not be reached (refused, unreachable, no answer within the
// connect time-out).
uint32_t connectFailureCode(natsStatus status)
{
    switch (status) {
    case NATS_CONNECTION_AUTH_FAILED:
    case NATS_NOT_PERMITTED:
        return W6ERR_MQ_LOGIN_FAILED;
    case NATS_SECURE_CONNECTION_REQUIRED:
        return W6ERR_MQ_TLS_REQUIRED;
    case NATS_NO_MEMORY:
        return W6ERR_NO_MEMORY;
    default:
        return W6ERR_MQ_CONNECT_FAILED;
    }
}

uint32_t natsCode(natsStatus status)
{
    switch (status) {
    case NATS_OK:
        return W6ERR_OK;
    case NATS_TIMEOUT:
        return W6ERR_MQ_TIMEOUT;
    case NATS_NO_RESPONDERS:
        return W6ERR_MQ_NO_RESPONDERS;
    case NATS_NOT_PERMITTED:
        return W6ERR_MQ_PERMISSION_DENIED;
    case NATS_NO_MEMORY:
        return W6ERR_NO_MEMORY;
    case NATS_CONNECTION_CLOSED:
    case NATS_CONNECTION_DISCONNECTED:
    case NATS_NO_SERVER:
        return W6ERR_MQ_NOT_CONNECTED;
    default:
        return W6ERR_INTERNAL;
    }
}

struct OptionsDeleter {
    void operator()(natsOptions *options) const { natsOptions_Destroy(options); }
};
using OptionsPtr = std::unique_ptr<natsOptions, OptionsDeleter>;

// Runs its action when the scope ends, unless dismissed first.
template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit()
    {
        if (armed_)
            action_();
    }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;
    void dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};

// The client library's options for `settings`; the callbacks get `ref`.
natsStatus setOptions(natsOptions *options, const ConnectSettings &settings, CoreRef *ref)
{
    // Every server named is handed on; the client library tries them in
    // this order, then the servers the cluster tells it of.
    std::vector<std::string> urls = settings.urls();
    std::vector<const char *> servers;
    for (const std::string &url : urls)
        servers.push_back(url.c_str());
    if (natsStatus s = natsOptions_SetServers(options, servers.data(), static_cast<int>(servers.size())); s != NATS_OK)
        return s;
    if (natsStatus s = natsOptions_SetNoRandomize(options, true); s != NATS_OK)
        return s;
    if (!settings.appName.empty()) {
        if (natsStatus s = natsOptions_SetName(options, settings.appName.c_str()); s != NATS_OK)
            return s;
    }
    if (natsStatus s = applySecurity(options, settings); s != NATS_OK)
        return s;
    if (natsStatus s = natsOptions_SetTimeout(options, settings.timeoutMs); s != NATS_OK)
        return s;
    if (natsStatus s = natsOptions_SetMaxReconnect(options, settings.maxReconnect); s != NATS_OK)
        return s;
    if (natsStatus s = natsOptions_SetReconnectWait(options, std::max(10, settings.reconnectWaitMs)); s != NATS_OK)
        return s;
    if (natsStatus s = watchLink(options); s != NATS_OK)
        return s;
    // Requests and posts go out at once instead of waiting for the flusher:
    // a round trip is what a client of this platform waits on.
    if (natsStatus s = natsOptions_SetSendAsap(options, true); s != NATS_OK)
        return s;
    if (natsStatus s = natsOptions_SetDisconnectedCB(options, onDisconnected, ref); s != NATS_OK)
        return s;
    if (natsStatus s = natsOptions_SetReconnectedCB(options, onReconnected, ref); s != NATS_OK)
        return s;
    if (natsStatus s = natsOptions_SetClosedCB(options, onClosed, ref); s != NATS_OK)
        return s;
    return natsOptions_SetErrorHandler(options, onAsyncError, ref);
}

// "<fresh inbox>.": the prefix of the connection's reply subjects.
bool newReplyPrefix(std::string &prefix)
{
    natsInbox *inbox = nullptr;
    if (natsInbox_Create(&inbox) != NATS_OK)
        return false;
    prefix = std::string(inbox) + ".";
    natsInbox_Destroy(inbox);
    return true;
}

} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    closeLink();
    magic_ = 0;
}

void Connection::closeLink()
{
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        if (core_) {
            core_->markUserClosing();
            // Wakes a delivery thread that waits for room, so closing cannot
            // wait on it.
            core_->queue().close();
        }
        // Closing first ends the read loop, so the subscriptions can be
        // freed after it without one of them being in its hands.
        if (nats_ != nullptr)
            natsConnection_Close(nats_);
        natsSubscription_Destroy(replySub_);
        replySub_ = nullptr;
        retired_.insert(retired_.end(), parked_.begin(), parked_.end());
        parked_.clear();
        freeRetired();
        if (core_)
            core_->spent().flush();
        jsCtx_Destroy(js_);
        js_ = nullptr;
        natsConnection_Destroy(nats_);
        nats_ = nullptr;
    }
    if (core_)
        core_->setStatus(W6MQ_STATUS_CLOSED);
    wakeUps_.clear();
    std::map<uint64_t, DeliveryTarget *> targets;
    targets.swap(targets_);
    for (auto &entry : targets)
        entry.second->connectionClosed();
}

uint32_t Connection::connect(const char *connectString)
{
    if (nats_ != nullptr) {
        uint32_t now = status();
        if ((now & (W6MQ_STATUS_CLOSED | W6MQ_STATUS_FAILED)) == 0)
            return W6ERR_BAD_STATE;
        closeLink();
    }
    ConnectSettings settings;
    if (uint32_t code = parseConnectSettings(connectString, settings); code != W6ERR_OK)
        return code;
    settings_ = std::move(settings);
    auto core = std::make_shared<LinkCore>(settings_.queueBytes);

    natsOptions *rawOptions = nullptr;
    if (natsOptions_Create(&rawOptions) != NATS_OK)
        return W6ERR_NO_MEMORY;
    OptionsPtr options(rawOptions);
    // Until a link exists no callback can run, so the reference is ours to
    // free; after that the closed callback frees it.
    auto callbackRef = std::make_unique<CoreRef>(core);
    if (natsStatus s = setOptions(options.get(), settings_, callbackRef.get()); s != NATS_OK)
        return s == NATS_NO_MEMORY ? W6ERR_NO_MEMORY : W6ERR_MQ_BAD_CONNECT_STRING;
    std::string replyPrefix;
    if (!newReplyPrefix(replyPrefix))
        return W6ERR_NO_MEMORY;
    core->setProbeReply(probeReplySubject(replyPrefix));
    core_ = core;

    natsConnection *nc = nullptr;
    // Each server named may take the whole time-out, and a little more is
    // given for the thread that runs the attempt.
    auto waitMs = static_cast<uint32_t>(std::min<uint64_t>(
        uint64_t{settings_.timeoutMs} * settings_.urls().size() + kConnectGraceMs, UINT32_MAX));
    if (natsStatus s = connectWithin(&nc, options.release(), callbackRef.release(), releaseCoreRef, waitMs);
        s != NATS_OK) {
        // The caller hears of it now and the connection stays closed, ready
        // for another attempt.
        core_->setStatus(W6MQ_STATUS_CLOSED);
        return connectFailureCode(s);
    }
    // Half a connection is none: the caller sees it closed, as after any
    // failed connect.  Runs after the lock below is given up.
    ScopeExit closeHalfLink([this] { closeLink(); });
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        nats_ = nc;
        inbox_ = replyPrefix;
        core_->setStatus(W6MQ_STATUS_CONNECTED);
        if (natsStatus s = startReplies(); s != NATS_OK)
            return natsCode(s);
        sendProbe();
    }
    closeHalfLink.dismiss();
    return W6ERR_OK;
}

natsStatus Connection::startReplies()
{
    auto replyRef = std::make_unique<CoreRef>(core_);
    std::string replies = inbox_ + "*";
    if (natsStatus s = natsConnection_Subscribe(&replySub_, nats_, replies.c_str(), onReply, replyRef.get());
        s != NATS_OK)
        return s;
    // The subscription's callback holds it now; it goes when the
    // subscription completes.
    CoreRef *held = replyRef.release();
    if (natsStatus s = natsSubscription_SetOnCompleteCB(replySub_, releaseCoreRef, held); s != NATS_OK)
        return s;
    natsSubscription_SetPendingLimits(replySub_, -1, -1);
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = settings_.timeoutMs;
    return natsConnection_JetStream(&js_, nats_, &jsOpts);
}

void Connection::releaseSubscription(natsSubscription *sub)
{
    if (sub == nullptr)
        return;
    if (nats_ == nullptr) {
        natsSubscription_Destroy(sub); // closed: no read loop runs
        return;
    }
    // While the link is being re-established an unsubscribe would wait out
    // the deletion of the server's consumer, a request that cannot be
    // answered: the subscription is parked until the link is back (then its
    // consumer is deleted) or the connection closes.
    if (core_->linkDown()) {
        parked_.push_back(sub);
        return;
    }
    retired_.push_back(sub);
    if (unsubscribeForRelease(nats_, sub, settings_.timeoutMs))
        freeRetired();
}

void Connection::releaseParked()
{
    if (parked_.empty() || core_->linkDown() || (core_->status() & W6MQ_STATUS_ROUTER_UP) == 0)
        return;
    std::vector<natsSubscription *> parked;
    parked.swap(parked_);
    for (natsSubscription *sub : parked)
        releaseSubscription(sub);
}

void Connection::freeRetired()
{
    for (natsSubscription *sub : retired_)
        natsSubscription_Destroy(sub);
    retired_.clear();
}

uint32_t Connection::disconnect()
{
    // A connection that never connected is closed already.
    if (core_)
        closeLink();
    return W6ERR_OK;
}

void Connection::probeRouter()
{
    // Looked at before the lock too: with the router up, as on every turn
    // of a flowing stream, there is nothing to do.
    if (core_->status() != W6MQ_STATUS_CONNECTED)
        return;
    std::lock_guard<std::mutex> guard(sendLock_);
    if (nats_ == nullptr || core_->status() != W6MQ_STATUS_CONNECTED)
        return;
    if (Clock::now() - lastProbe_ >= kProbeInterval)
        sendProbe();
}

void Connection::askRouter()
{
    std::lock_guard<std::mutex> guard(sendLock_);
    if (nats_ != nullptr)
        sendProbe();
}

void Connection::sendProbe()
{
    lastProbe_ = Clock::now();
    natsConnection_PublishRequest(nats_, kProbeSubject, core_->probeReply().c_str(), nullptr, 0);
}

uint32_t Connection::status()
{
    // Closed until the first connect: a caller may open it.
    if (!core_)
        return W6MQ_STATUS_CLOSED;
    probeRouter();
    return core_->status();
}

void Connection::finishReply(const PendingReplies::Entry &entry, natsMsg *reply)
{
    // The reply stays the platform's and lives only through the callback,
    // so its body is the received message's own bytes.
    W6Msg msg;
    if (reply != nullptr && !natsMsg_IsNoResponders(reply)) {
        decodeFields(reply, msg);
        msg.adoptBody(reinterpret_cast<const uint8_t *>(natsMsg_GetData(reply)),
                      static_cast<size_t>(natsMsg_GetDataLength(reply)), Message::BodyKeeper(nullptr, nullptr));
    } else {
        // Nobody listens, or nobody answered in time: the time-out notice,
        // its body the cause.
        uint32_t cause = reply != nullptr ? W6ERR_MQ_NO_RESPONDERS : W6ERR_MQ_TIMEOUT;
        msg.setText(kFieldCategory, "W6_System");
        msg.setUInt32(kFieldType, 0);
        msg.setBody(&cause, sizeof cause);
    }
    entry.callback(&msg, entry.context);
    core_->spent().add(reply);
}

bool Connection::runArrivedReplies()
{
    bool ran = false;
    ReplyArrival arrived;
    while (core_->queue().takeReply(arrived)) {
        PendingReplies::Entry entry;
        if (!pending_.take(arrived.id, entry)) {
            core_->spent().add(arrived.msg); // late: its time-out was told already
            continue;
        }
        ran = true;
        finishReply(entry, arrived.msg);
    }
    return ran;
}

bool Connection::runExpiredReplies()
{
    if (pending_.empty())
        return false;
    PendingReplies::Entry entry;
    bool ran = false;
    while (pending_.takeExpired(Clock::now(), entry)) {
        ran = true;
        finishReply(entry, nullptr);
    }
    return ran;
}

uint32_t Connection::getMessage(W6HMSG *out, uint32_t waitMs)
{
    if (!core_)
        return W6ERR_MQ_NOT_CONNECTED;
    // A callback that ran is news for the caller: hand back what is queued
    // without waiting, as a reply that arrives during the wait does.
    bool ran = runArrivedReplies();
    ran = runExpiredReplies() || ran;
    probeRouter();
    releaseParked();
    return takeMessage(out, ran ? 0 : waitMs);
}

uint32_t Connection::takeMessage(W6HMSG *out, uint32_t waitMs)
{
    // The clock is read only when the wait matters: not while messages are
    // queued, as on every turn of a flowing stream.
    std::optional<Clock::time_point> deadline;
    for (;;) {
        uint32_t now = core_->status();
        if (now & W6MQ_STATUS_CLOSED)
            return W6ERR_MQ_NOT_CONNECTED;
        // While the router link is being re-established nothing new can
        // arrive: what is queued is still handed out, then the caller hears
        // of the lost link at once instead of waiting through the outage.
        bool linkDown = (now & W6MQ_STATUS_CONDITION) != 0;
        Clock::time_point until = Clock::time_point::min(); // a ready message is taken without waiting
        if (!core_->queue().ready() || !wakeUps_.empty()) {
            Clock::time_point at = Clock::now();
            if (!deadline)
                deadline = at + std::chrono::milliseconds(waitMs);
            until = *deadline;
            std::optional<Clock::time_point> wake = queueDueWakeUps(at);
            if (linkDown)
                until = at;
            else if (auto next = pending_.nextDeadline(); next && *next < until)
                until = *next;
            if (wake && *wake < until)
                until = *wake;
        }
        Delivery delivery;
        switch (core_->queue().popMessage(delivery, until)) {
        case InboundQueue::Wait::Message:
            *out = handOut(delivery);
            return W6ERR_OK;
        case InboundQueue::Wait::Reply:
            runArrivedReplies();
            return W6ERR_MQ_NO_MESSAGE;
        case InboundQueue::Wait::Closed:
            return (core_->status() & W6MQ_STATUS_FAILED) ? W6ERR_MQ_CONNECTION_LOST : W6ERR_MQ_NOT_CONNECTED;
        case InboundQueue::Wait::Nothing:
            // Idle: the messages spent so far need not wait for a full batch.
            core_->spent().flush();
            runExpiredReplies();
            if (now & W6MQ_STATUS_FAILED || linkDown)
                return W6ERR_MQ_CONNECTION_LOST;
            if (Clock::now() >= *deadline)
                return W6ERR_MQ_NO_MESSAGE;
            break;
        }
    }
}

W6HMSG Connection::handOut(const Delivery &delivery)
{
    auto handout = std::make_unique<HandedOut>();
    handout->nats = delivery.msg;
    handout->target = delivery.target;
    handout->event = delivery.event;
    handout->code = delivery.code;
    handout->core = core_;
    auto msg = std::make_unique<W6Msg>();
    const uint8_t *body = reinterpret_cast<const uint8_t *>(&handout->code);
    size_t size = sizeof handout->code;
    if (delivery.msg != nullptr) {
        // A datastream reads its messages' headers itself.
        if (delivery.target == 0)
            decodeFields(delivery.msg, *msg);
        body = reinterpret_cast<const uint8_t *>(natsMsg_GetData(delivery.msg));
        size = static_cast<size_t>(natsMsg_GetDataLength(delivery.msg));
    } else {
        msg->setInt32(kFieldType, delivery.event);
    }
    handout->msg = msg.get();
    HandedOut *raw = handout.get();
    msg->adoptBody(body, size, Message::BodyKeeper(handout.release(), HandedOut::release));
    core_->setLastHandout(raw);
    return msg.release();
}

uint32_t Connection::nodeName(char *buffer, uint32_t *length)
{
    char url[256];
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        if (nats_ == nullptr || natsConnection_GetConnectedUrl(nats_, url, sizeof url) != NATS_OK ||
            url[0] == '\0')
            return W6ERR_MQ_NOT_CONNECTED;
    }
    // The node is named by the address of the server we are connected to.
    std::string_view name(url);
    if (size_t scheme = name.find("://"); scheme != std::string_view::npos)
        name.remove_prefix(scheme + 3);
    uint32_t needed = static_cast<uint32_t>(name.size() + 1);
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return W6ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *length = needed;
    return W6ERR_OK;
}

uint32_t Connection::post(W6HMSG msg)
{
    const Message::Field *to = msg->field(kFieldTo);
    if (to == nullptr || to->kind != Message::FieldKind::Text || !validSubject(to->text()))
        return W6ERR_INVALID_ARGUMENT;
    std::string subject(to->text());
    natsMsg *nats = nullptr;
    if (uint32_t code = encodeMessage(*msg, subject.c_str(), nullptr, &nats); code != W6ERR_OK)
        return code;
    std::lock_guard<std::mutex> guard(sendLock_);
    if (nats_ == nullptr) {
        natsMsg_Destroy(nats);
        return W6ERR_MQ_NOT_CONNECTED;
    }
    natsStatus s = natsConnection_PublishMsg(nats_, nats);
    core_->spent().add(nats);
    return natsCode(s);
}

uint32_t Connection::asyncSend(W6HMSG msg, uint32_t timeoutMs, W6MQReplyFunc callback, void *context)
{
    const Message::Field *to = msg->field(kFieldTo);
    if (to == nullptr || to->kind != Message::FieldKind::Text || !validSubject(to->text()))
        return W6ERR_INVALID_ARGUMENT;
    // A text field's bytes end in its zero: they are the subject as a C string.
    const char *subject = reinterpret_cast<const char *>(to->bytes.data());
    std::lock_guard<std::mutex> guard(sendLock_);
    if (nats_ == nullptr)
        return W6ERR_MQ_NOT_CONNECTED;
    uint64_t id = pending_.add(callback, context, Clock::now() + std::chrono::milliseconds(timeoutMs));
    char digits[24];
    replySubject_.assign(inbox_);
    replySubject_.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
    natsMsg *nats = nullptr;
    uint32_t code = encodeMessage(*msg, subject, replySubject_.c_str(), &nats);
    if (code == W6ERR_OK) {
        code = natsCode(natsConnection_PublishMsg(nats_, nats));
        core_->spent().add(nats);
    }
    if (code != W6ERR_OK)
        pending_.cancel(id); // nothing went out: no callback will come
    return code;
}

uint32_t Connection::sendRequest(const char *subject, const std::string &body, std::string &answer)
{
    // The wait for the answer runs without the send lock, so that other
    // threads' posts go on meanwhile.  The subscription keeps its own hold
    // on the client library's connection: a disconnect during the wait ends
    // the wait instead of freeing what it reads.
    natsSubscription *sub = nullptr;
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        if (nats_ == nullptr)
            return W6ERR_MQ_NOT_CONNECTED;
        natsInbox *inbox = nullptr;
        if (natsInbox_Create(&inbox) != NATS_OK)
            return W6ERR_NO_MEMORY;
        natsStatus s = natsConnection_SubscribeSync(&sub, nats_, inbox);
        if (s == NATS_OK)
            s = natsSubscription_AutoUnsubscribe(sub, 1);
        if (s == NATS_OK)
            s = natsConnection_PublishRequest(nats_, subject, inbox, body.data(), static_cast<int>(body.size()));
        natsInbox_Destroy(inbox);
        if (s != NATS_OK) {
            natsSubscription_Destroy(sub);
            return natsCode(s);
        }
    }
    natsMsg *reply = nullptr;
    natsStatus s = natsSubscription_NextMsg(&reply, sub, static_cast<int64_t>(settings_.timeoutMs));
    natsSubscription_Destroy(sub);
    if (s != NATS_OK)
        return natsCode(s);
    bool nobody = natsMsg_IsNoResponders(reply);
    if (!nobody)
        answer.assign(natsMsg_GetData(reply), static_cast<size_t>(natsMsg_GetDataLength(reply)));
    natsMsg_Destroy(reply);
    return nobody ? W6ERR_MQ_NO_RESPONDERS : W6ERR_OK;
}

uint32_t Connection::login(const char *login, uint32_t *result)
{
    std::string text(login);
    // A password is the router's to check; the service hears the name only.
    if (size_t colon = text.find(':'); colon != std::string::npos) {
        if (uint32_t code = checkRouterLogin(settings_, text.substr(0, colon), text.substr(colon + 1));
            code != W6ERR_OK)
            return code;
        text.resize(colon);
    }
    std::string answer;
    if (uint32_t code = sendRequest(kLoginSubject, text, answer); code != W6ERR_OK)
        return code;
    // The answer is the service's 32-bit result, 0 for accepted.
    if (answer.size() != sizeof(uint32_t))
        return W6ERR_MQ_LOGIN_FAILED;
    uint32_t value = 0;
    std::memcpy(&value, answer.data(), sizeof value);
    if (result != nullptr)
        *result = value;
    if (value != 0)
        return W6ERR_MQ_LOGIN_FAILED;
    loginName_ = text;
    return W6ERR_OK;
}

uint32_t Connection::logout()
{
    if (loginName_.empty())
        return W6ERR_BAD_STATE;
    std::string answer;
    if (uint32_t code = sendRequest(kLogoutSubject, loginName_, answer); code != W6ERR_OK)
        return code;
    loginName_.clear();
    return W6ERR_OK;
}

void Connection::wakeAt(uint64_t target, int32_t event, Clock::time_point when)
{
    wakeUps_.push_back(WakeUp{when, target, event});
}

std::optional<Clock::time_point> Connection::queueDueWakeUps(Clock::time_point now)
{
    std::optional<Clock::time_point> next;
    std::erase_if(wakeUps_, [&](const WakeUp &wake) {
        if (wake.when <= now) {
            core_->queue().pushMessage(Delivery{nullptr, wake.target, wake.event, 0}, false);
            return true;
        }
        next = next ? std::min(*next, wake.when) : wake.when;
        return false;
    });
    return next;
}

uint64_t Connection::addTarget(DeliveryTarget *target)
{
    uint64_t id = nextTarget_++;
    targets_.emplace(id, target);
    return id;
}

void Connection::removeTarget(uint64_t id)
{
    targets_.erase(id);
    std::erase_if(wakeUps_, [id](const WakeUp &wake) { return wake.target == id; });
    if (core_)
        core_->queue().discardTarget(id);
}

bool Connection::dispatch(W6HMSG msg)
{
    if (!core_)
        return false;
    HandedOut *origin = core_->lastHandout();
    if (origin == nullptr || origin->msg != msg || origin->target == 0)
        return false;
    origin->dispatched = true;
    if (origin->target == LinkCore::kLinkTarget) {
        // A target may close others from its callback: walk a copy of the ids.
        std::vector<uint64_t> ids;
        for (const auto &entry : targets_)
            ids.push_back(entry.first);
        for (uint64_t id : ids) {
            if (auto it = targets_.find(id); it != targets_.end())
                it->second->linkLost(msg);
        }
        return true;
    }
    if (auto it = targets_.find(origin->target); it != targets_.end())
        it->second->deliver(*origin, msg);
    return true; // a message of a datastream that is gone is still the client's own
}

} // namespace w6::mq
