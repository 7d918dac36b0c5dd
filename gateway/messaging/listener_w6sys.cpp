/*
 * Turns changes in a connection's status word into system messages for a client callback. open
 * registers two listeners with the connection, feeds the current status through the same path as
 * later changes, and then sends the OPEN notice. Each status is split into a link half and a
 * router half, which are compared with the values last seen; a difference may produce a record,
 * which is delivered and belongs to this listener, not to the client. close sends its notice first
 * and then withdraws both listeners.
 */
#include "listener_w6sys.h"

#include <cstring>

#include "core/object_url.h"
#include "connection/library_connection.h"
#include "raw_format_composer.h"
#include "w6sys.h"

namespace morva {
namespace {

// The node name of a router-up message: at most this many characters and
// a terminating zero.
constexpr uint32_t kNodeNameChars = 50;
// These two values serve both as the link half to compare with and as the data bytes of the
// message sent.
constexpr uint32_t kLinkClosedValue = 1;
constexpr uint32_t kLinkOpenedValue = 2;

} // namespace

ListenerW6Sys::ListenerW6Sys()
    : MorvaObj("morva.listener", static_cast<mv_listener_t *>(this)),
      records_(*this, std::make_unique<RawFormatComposer>())
{
}

ListenerW6Sys::~ListenerW6Sys()
{
    // Deleted without done: the connection must not keep calling it.
    if (state_ != MV_STATE_CLOSED)
        withdraw();
}

uint32_t ListenerW6Sys::init(mv_conn_t *conn, const char *url, mv_callback_t cb, void *user_data)
{
    logInfo("init: init listener.");
    W6Connection *connection = nullptr;
    if (!takeInitConnection(*this, conn, true, connection))
        return MV_ERR_UNSUPPORTED;
    ObjectUrl parsed;
    const InitUrlRule rule{"w6sys", nullptr, "init: unsupported proto was input."};
    if (uint32_t code = parseInitUrl(url, rule, parsed); code != MV_ERR_OK)
        return code;
    connection_ = connection;
    callback_ = cb;
    userData_ = user_data;
    return MV_ERR_OK;
}

uint32_t ListenerW6Sys::done()
{
    logInfo("done: done listener.");
    // A client that closed before destroying, as it should, is not told
    // off for it.
    if (state_ != MV_STATE_CLOSED)
        close();
    return MV_ERR_OK;
}

uint32_t ListenerW6Sys::open(const char *)
{
    if (state_ != MV_STATE_CLOSED) {
        logError("open: connection state %d != MV_STATE_CLOSED.", static_cast<int>(state_));
        return MV_ERR_INCORRECTSTATE;
    }
    if (connection_ != nullptr) {
        // Registration comes before the status query, so a failed query has to withdraw both
        // listeners to leave the object closed and unregistered.
        connection_->addStatusListener(&stateListener_, this);
        connection_->addListener(&msgListener_, this);
        uint32_t status = 0;
        if (uint32_t code = W6MQGetStatus(connection_->handle(), &status); code != W6ERR_OK) {
            withdraw();
            logPlatformFailure("getstate", "W6MQGetStatus", code);
            return MV_ERR_INTERNAL;
        }
        // The client hears the current status before the OPEN notice.
        onStatusChange(status);
    }
    state_ = MV_STATE_ACTIVE;
    logInfo("open: connection state changed to MV_STATE_ACTIVE.");
    notify(MV_MSG_OPEN, "open");
    return MV_ERR_OK;
}

uint32_t ListenerW6Sys::close()
{
    if (state_ == MV_STATE_CLOSED) {
        logError("close: incorrect state. listener state is MV_STATE_CLOSED.");
        return MV_ERR_INCORRECTSTATE;
    }
    // Sent while the listener is still registered and its state still active.
    notify(MV_MSG_CLOSE, "close");
    withdraw();
    logInfo("close: connection state changed to MV_STATE_CLOSED.");
    state_ = MV_STATE_CLOSED;
    return MV_ERR_OK;
}

void ListenerW6Sys::withdraw()
{
    // Null until init has succeeded, when there is nothing to withdraw from.
    if (connection_ == nullptr)
        return;
    connection_->removeListener(&msgListener_);
    connection_->removeStatusListener(&stateListener_);
}

uint32_t ListenerW6Sys::getstate(uint32_t *state)
{
    *state = state_;
    return MV_ERR_OK;
}

// Fails in every state, and the output pointer is left unwritten.
uint32_t ListenerW6Sys::getscheme(const mv_scheme_desc_t **)
{
    return MV_ERR_INVALIDARGUMENT;
}

// Takes effect from the next delivery, with no need to reopen.
uint32_t ListenerW6Sys::setcallback(mv_callback_t cb, void *user_data)
{
    callback_ = cb;
    userData_ = user_data;
    return MV_ERR_OK;
}

uint32_t ListenerW6Sys::getconn(mv_conn_t **conn)
{
    *conn = connection_;
    return MV_ERR_OK;
}

void ListenerW6Sys::notify(uint32_t type, const char *operation)
{
    mv_msg_t notice{type, 0, nullptr};
    uint32_t result = callback_(connection_, this, &notice, userData_);
    if (result != 0)
        logInfo("%s: user callback result is %d.", operation, static_cast<int>(result));
}

// Only a half that differs from the last one seen can make a message. A link half other than 1 or
// 2 makes none but is remembered, so the sequence 2, 0, 2 reports the opened link twice, while 2,
// 2 reports it once.
void ListenerW6Sys::onStatusChange(uint32_t status)
{
    uint32_t low = status & 0xFFFFu;
    uint32_t high = status & 0xFFFF0000u;
    mv_msg_data_t *lowMessage = nullptr;
    mv_msg_data_t *highMessage = nullptr;
    if (low != lastLow_) {
        if (low == kLinkOpenedValue)
            lowMessage = statusMessage(MV_SYSMSG_CONN_OPENED, &kLinkOpenedValue, sizeof kLinkOpenedValue);
        else if (low == kLinkClosedValue)
            lowMessage = statusMessage(MV_SYSMSG_CONN_CLOSED, &kLinkClosedValue, sizeof kLinkClosedValue);
        lastLow_ = low;
    }
    AllocatedRecord lowRecord(records_, lowMessage);
    if (high != lastHigh_) {
        if (high == W6MQ_STATUS_ROUTER_UP) {
            highMessage = routerUpMessage();
        } else if (high == W6MQ_STATUS_CONDITION) {
            // A typed copy gives the message an address to copy from and a fixed size of four
            // bytes.
            const uint32_t value = W6MQ_STATUS_CONDITION;
            highMessage = statusMessage(MV_SYSMSG_ROUTER_DOWN, &value, sizeof value);
        }
        lastHigh_ = high;
    }
    AllocatedRecord highRecord(records_, highMessage);
    // Both halves are remembered and both records built before the first callback runs, so a
    // status change arriving from inside a callback is compared with the new values. The link
    // message goes before the router message.
    deliverStatus(lowRecord.get());
    deliverStatus(highRecord.get());
}

// Null when no record can be allocated, which deliverStatus skips. The data is copied into the
// record, so callers may pass local variables.
mv_msg_data_t *ListenerW6Sys::statusMessage(uint32_t msgId, const void *data, size_t size)
{
    mv_msg_data_t *record = nullptr;
    if (records_.alloc(MV_MSG_DATA, size, &record) != MV_ERR_OK)
        return nullptr;
    std::memcpy(record->data, data, size);
    record->msg_id = msgId;
    return record;
}

// A name the platform cannot give, or one longer than the message holds,
// makes no message.
mv_msg_data_t *ListenerW6Sys::routerUpMessage()
{
    char name[kNodeNameChars + 1] = {};
    // Starts as the whole buffer, 50 characters and the terminator, which makes 51.
    uint32_t length = sizeof name;
    if (W6MQGetNodeName(connection_->handle(), name, &length) != W6ERR_OK)
        return nullptr;
    // Terminates the name whatever the platform wrote into the last byte.
    name[kNodeNameChars] = '\0';
    // The message has all 51 bytes however short the name is; the rest of the buffer was zeroed at
    // the start.
    return statusMessage(MV_SYSMSG_ROUTER_UP, name, sizeof name);
}

// The callback's result is ignored: a status message is no request.
void ListenerW6Sys::deliverStatus(mv_msg_data_t *record)
{
    if (record != nullptr)
        callback_(connection_, this, reinterpret_cast<const mv_msg_t *>(record), userData_);
}

// Ignores the message and its handle. It only queries the connection's state, drops the answer and
// returns 0.
uint32_t ListenerW6Sys::MsgListener::onMessage(W6HCONN, W6HMSG, void *parameter)
{
    auto *listener = static_cast<ListenerW6Sys *>(parameter);
    uint32_t scratch = 0;
    listener->connection_->getstate(&scratch);
    return 0;
}

// The parameter is the listener that open passed at registration.
uint32_t ListenerW6Sys::StateListener::onStatusChange(uint32_t status, void *parameter)
{
    static_cast<ListenerW6Sys *>(parameter)->onStatusChange(status);
    return 0;
}

} // namespace morva
