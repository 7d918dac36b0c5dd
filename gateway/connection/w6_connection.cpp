/*
 * Runs a router connection from URL to platform handle. init checks the URL, creates the handle
 * and keeps the settings; open turns them into a connect string; process then pulls one message
 * per call and hands it out. The inherited state field gates this: open needs MV_STATE_CLOSED, and
 * MV_STATE_ERROR sticks until close or done succeeds. Status listeners hear of changes only when
 * getstate runs, which process does itself when no message came or the pull failed.
 */
#include "connection/w6_connection.h"

#include <cinttypes>
#include <memory>

#include "connection/failure_cause.h"
#include "connection/server_list.h"
#include "core/connect_keys.h"
#include "core/environment.h"
#include "core/object_url.h"
#include "w6repl.h"

namespace morva {
namespace {

// The platform takes connect strings of a 1024-byte buffer.
constexpr size_t kMaxConnectString = 1023;

// Gives the pointer as an integer for PRIxPTR, since the log texts write their own "0x".
uintptr_t address(const void *pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

} // namespace

// The base gets the address of the mv_conn_t part, which with two base classes need not equal the
// address of the MorvaObj part.
W6Connection::W6Connection() : MorvaObj("morva.connection", static_cast<mv_conn_t *>(this)) {}

W6Connection::~W6Connection() = default;

uint32_t W6Connection::init(const char *url)
{
    std::string text = url != nullptr ? url : "";
    // The URL is logged before any check, so it has to go through maskedUrl to keep local_pass out
    // of the log.
    logInfo("init: connection init. Connection settings: %s", maskedUrl(text).c_str());
    ObjectUrl parsed;
    if (!parseInitUrl(text.c_str(), parsed))
        return MV_ERR_INVALIDARGUMENT;
    // The URL reader takes the first server of a list; the rest must be
    // good too, or the client would run on fewer servers than it named.
    std::string_view address = urlAddress(text);
    std::string why;
    if (isServerList(address) && !checkServerList(address, why)) {
        logError("init: failed, malformed server list: %s.", why.c_str());
        return MV_ERR_INVALIDARGUMENT;
    }
    if (parsed.host.empty()) {
        logError("init: failed, host is empty.");
        return MV_ERR_INVALIDARGUMENT;
    }
    if (parsed.port == 0) {
        logError("init: failed, port = 0.");
        return MV_ERR_INVALIDARGUMENT;
    }
    if (!parsed.hasParam("app_name")) {
        logError("init: failed, app_name not found.");
        return MV_ERR_INVALIDARGUMENT;
    }
    if (!parsed.isScheme("w6tcp") && !parsed.isScheme("w6lrpcq")) {
        logError("init: failed, unsupported proto was input.");
        return MV_ERR_UNSUPPORTED;
    }
    if (std::string fault = urlSettingsFault(parsed.settings); !fault.empty()) {
        logError("init: failed, %s.", fault.c_str());
        return MV_ERR_INVALIDARGUMENT;
    }
    // The handle is created after all checks, so a refused URL leaves no platform connection
    // behind, and settings_ is filled only once creation has succeeded.
    if (uint32_t code = W6MQCreateConnection(Receiver(handle_)); code != W6ERR_OK) {
        logPlatformFailure("init", "W6MQCreateConnection", code);
        return MV_ERR_INTERNAL;
    }
    settings_ = ConnectionSettings::fromUrl(parsed);
    if (isServerList(address))
        settings_.servers = address;
    return MV_ERR_OK;
}

// If the platform refuses to free the connection, state stays as it was and the caller gets
// MV_ERR_INTERNAL.
uint32_t W6Connection::done()
{
    logInfo("done: connection done.");
    if (uint32_t code = freeNow(handle_); code != W6ERR_OK) {
        logPlatformFailure("done", "W6MQFreeConnection", code);
        return MV_ERR_INTERNAL;
    }
    state = MV_STATE_CLOSED;
    logInfo("done: connection state changed to MV_STATE_CLOSED.");
    return MV_ERR_OK;
}

uint32_t W6Connection::open(const char *settings)
{
    logInfo("open: connection open.");
    if (state != MV_STATE_CLOSED) {
        logError("open: open failed, connection state %d != MV_STATE_CLOSED.", static_cast<int>(state));
        return MV_ERR_INCORRECTSTATE;
    }
    // The client's text is checked first because connectString appends it as it stands behind the
    // library's own items.
    if (std::string fault = openSettingsFault(settings); !fault.empty()) {
        logError("open: open failed, %s.", fault.c_str());
        return MV_ERR_INVALIDARGUMENT;
    }
    if (!settings_.fitsConnectString()) {
        logError("open: open failed, the app name, the host or the local password needs quotes and holds a "
                 "quote, which the connect string cannot carry.");
        return MV_ERR_INVALIDARGUMENT;
    }
    std::string connect = settings_.connectString(settings);
    // Cutting the client's settings would hand the platform something the
    // client never wrote, so a string that does not fit is refused.
    if (connect.size() > kMaxConnectString) {
        logError("open: open failed, connect string of %zu characters exceeds %zu.", connect.size(),
                 kMaxConnectString);
        return MV_ERR_INVALIDARGUMENT;
    }
    // state moves on only after the platform accepted the string, so after a failed connect it is
    // still MV_STATE_CLOSED and open may be tried again. libraryCodeOf keeps causes such as a
    // refused login visible to the client.
    if (uint32_t code = W6MQConnectEx2(handle_.get(), connect.c_str(), 0); code != W6ERR_OK) {
        logPlatformFailure("open", "W6MQConnectEx2", code);
        return libraryCodeOf(code);
    }
    state = MV_STATE_OPENING;
    logInfo("open: connection state changed to MV_STATE_OPENING.");
    return MV_ERR_OK;
}

uint32_t W6Connection::close()
{
    // The test is on the handle, not on state: a connection in MV_STATE_ERROR can still be closed,
    // which is what lets it be opened again.
    if (handle_ == nullptr) {
        logError("close: close failed, connection has MV_STATE_CLOSED state already.");
        return MV_ERR_INCORRECTSTATE;
    }
    if (uint32_t code = W6MQDisconnect(handle_.get()); code != W6ERR_OK) {
        logPlatformFailure("close", "W6MQDisconnect", code);
        return MV_ERR_INTERNAL;
    }
    state = MV_STATE_CLOSED;
    logInfo("close: connection state changed to MV_STATE_CLOSED.");
    return MV_ERR_OK;
}

uint32_t W6Connection::getstate(uint32_t *out)
{
    // After an error the platform is no longer asked and no status listener is told.
    if (state == MV_STATE_ERROR) {
        *out = MV_STATE_ERROR;
        return MV_ERR_OK;
    }
    uint32_t status = 0;
    if (uint32_t code = W6MQGetStatus(handle_.get(), &status); code != W6ERR_OK) {
        logPlatformFailure("getstate", "W6MQGetStatus", code);
        return MV_ERR_INTERNAL;
    }
    *out = mapStatus(status);
    // Raw words are compared, so listeners also hear of changes that map to the same state.
    // lastStatus_ is set before the calls, so a listener that calls getstate with the status
    // unchanged does not set off a second round.
    if (status != lastStatus_) {
        lastStatus_ = status;
        notifyStatus(status);
    }
    return MV_ERR_OK;
}

// The order of the tests decides when several bits are set: closed wins over failed, and failed
// over connected. A status of 0 maps to MV_STATE_OPENING.
uint32_t W6Connection::mapStatus(uint32_t status)
{
    if (status & W6MQ_STATUS_CLOSED)
        return MV_STATE_CLOSED;
    if (status & W6MQ_STATUS_FAILED)
        return MV_STATE_ERROR;
    if (!(status & W6MQ_STATUS_CONNECTED))
        return MV_STATE_OPENING;
    if (status & W6MQ_STATUS_ROUTER_UP)
        return MV_STATE_ACTIVE;
    // Local link up, router link not yet: pulling lets the platform move
    // on.  Nobody may see a message taken here.
    W6HMSG message = nullptr;
    // The timeout of 0 keeps a state query from waiting for a message.
    uint32_t code = W6MQGetMsg(handle_.get(), &message, 0);
    if (code == W6ERR_OK) {
        W6MsgFreeMessage(message);
        return MV_STATE_OPENING;
    }
    if (code == W6ERR_MQ_NO_MESSAGE)
        return MV_STATE_OPENING;
    // Only a failed pull makes the error stick; W6MQ_STATUS_FAILED above is reported without
    // changing state.
    state = MV_STATE_ERROR;
    return MV_STATE_ERROR;
}

void W6Connection::notifyStatus(uint32_t status)
{
    // A listener may leave the set while it is told (a listener's close may
    // end in its removal), so the walk looks the next one up afresh.
    for (auto it = stateListeners_.begin(); it != stateListeners_.end();) {
        // The listener is copied out first because the call may invalidate the iterator;
        // upper_bound then finds the next higher address even if this listener is gone.
        IStateListener *listener = it->first;
        listener->onStatusChange(status, it->second);
        it = stateListeners_.upper_bound(listener);
    }
}

uint32_t W6Connection::process(uint32_t timeout_ms)
{
    W6HMSG message = nullptr;
    uint32_t code = W6MQGetMsg(handle_.get(), &message, timeout_ms);
    uint32_t scratch = 0;
    if (code == W6ERR_MQ_NO_MESSAGE) {
        // The state itself is not needed here; the call is made so that status listeners hear of
        // changes while no messages arrive.
        getstate(&scratch);
        notifyProcessed();
        return MV_ERR_TIMEOUT;
    }
    if (code != W6ERR_OK) {
        // getstate must run before state becomes MV_STATE_ERROR, because afterwards it returns
        // early and the listeners would miss the status that came with the failure.
        getstate(&scratch);
        logPlatformFailure("process", "W6MQGetMsg", code);
        logInfo("process: connection state changed to MV_STATE_ERROR.");
        state = MV_STATE_ERROR;
        return MV_ERR_INTERNAL;
    }
    // Owns the message until process returns, so it stays valid through the listeners and the
    // watchers.
    OwnedMessage owned(message);
    handOut(message);
    notifyProcessed();
    return MV_ERR_OK;
}

void W6Connection::notifyProcessed()
{
    // As with the state listeners, the next watcher is looked up afresh.
    for (auto it = processWatchers_.begin(); it != processWatchers_.end();) {
        IProcessWatcher *watcher = *it;
        watcher->afterProcess();
        it = processWatchers_.upper_bound(watcher);
    }
}

void W6Connection::handOut(W6HMSG message)
{
    Environment *environment = Environment::current();
    // The replication client is asked only while it is started, and a non-zero result keeps the
    // message from the listeners.
    if (environment != nullptr && environment->replStarted() && W6ReplProcessMessage(handle_.get(), message) != 0)
        return;
    for (auto it = messageListeners_.begin(); it != messageListeners_.end();) {
        IMessageListener *listener = it->first;
        if (listener->onMessage(handle_.get(), message, it->second) != 0) {
            logError("process: W6ReplProcessMessage failed. Stopped callback processing.");
            return;
        }
        it = messageListeners_.upper_bound(listener);
    }
}

void W6Connection::addListener(IMessageListener *listener, void *parameter)
{
    messageListeners_[listener] = parameter;
    logInfo("addListener: added connection listener 0x%" PRIxPTR ".", address(listener));
}

void W6Connection::addStatusListener(IStateListener *listener, void *parameter)
{
    stateListeners_[listener] = parameter;
    logInfo("addStatusListener: added connection state listener 0x%" PRIxPTR ".", address(listener));
}

void W6Connection::addProcessWatcher(IProcessWatcher *watcher)
{
    processWatchers_.insert(watcher);
}

void W6Connection::removeProcessWatcher(IProcessWatcher *watcher)
{
    processWatchers_.erase(watcher);
}

void W6Connection::removeListener(IMessageListener *listener)
{
    // Erasing a listener that is not in the map does nothing, so removing one twice is harmless.
    messageListeners_.erase(listener);
    logInfo("removeListener: removed connection listener 0x%" PRIxPTR ".", address(listener));
}

void W6Connection::removeStatusListener(IStateListener *listener)
{
    stateListeners_.erase(listener);
    logInfo("removeListener: removed connection state listener 0x%" PRIxPTR ".", address(listener));
}

} // namespace morva
