/*
 * Prepares, opens, queries and releases one replicated stream. init reads the url and creates the
 * datastream handle; open turns the settings text into open flags, start positions and an optional
 * client scheme, then registers eventHandler with this listener as its context. The rest arrives
 * as events, which read back the openFlags_ and startRevisions_ stored by open, so both are set
 * before the stream is opened. The handle from init lives until done, and lastRevisions_ outlives
 * a close, so a closed listener can be opened again and go on where it stopped.
 */
#include "replication/listener_w6repl.h"
#include "connection/failure_cause.h"

#include "connection/library_connection.h"
#include "core/object_url.h"
#include "core/settings.h"
#include "replication/resume_text.h"
#include "scheme/scheme.h"

namespace morva {
namespace {

constexpr const char *kRevisionPrefix = "rev.";

} // namespace

ListenerW6Repl::ListenerW6Repl() : MorvaObj("morva.listener", static_cast<mv_listener_t *>(this)) {}

ListenerW6Repl::~ListenerW6Repl() = default;

// The status is a set of bits, so the closed bit is tested and not the whole value. `parameter`
// must be the listener itself, as open passes it both at registration and in its own direct call.
uint32_t ListenerW6Repl::StateListener::onStatusChange(uint32_t status, void *parameter)
{
    if (status & W6MQ_STATUS_CLOSED)
        static_cast<ListenerW6Repl *>(parameter)->close();
    return MV_ERR_OK;
}

// The url's host part names the stream, and scheme, dbconn and tables are kept as text until open
// interprets them. connection_ is a plain pointer that done still uses, so the connection must
// outlive that call.
uint32_t ListenerW6Repl::init(mv_conn_t *conn, const char *url, mv_callback_t cb, void *user_data)
{
    logInfo("init: init listener.");
    W6Connection *connection = nullptr;
    if (!takeInitConnection(*this, conn, false, connection))
        return MV_ERR_UNSUPPORTED;
    callback_ = cb;
    callbackData_ = user_data;
    ObjectUrl parsed;
    const InitUrlRule rule{"w6repl", "init: host is empty.", "init: unsupported proto was input."};
    if (uint32_t code = parseInitUrl(url, rule, parsed); code != MV_ERR_OK)
        return code;
    connection_ = connection;
    platform_ = connection->handle();
    streamName_ = parsed.host;
    schemeSetting_ = parsed.param("scheme");
    dbconnSetting_ = parsed.param("dbconn");
    tablesSetting_ = parsed.param("tables");
    if (uint32_t code = W6ReplCreateDatastream(Receiver(datastream_)); code != W6ERR_OK) {
        logPlatformFailure("open", "W6ReplCreateDatastream", code);
        return MV_ERR_INTERNAL;
    }
    return MV_ERR_OK;
}

// open has already refused a text without any of the three mode words, so falling through to the
// end means probe. Words are searched anywhere in the text, and probe counts only when alone:
// "snapshot+probe" gives plain snapshot.
uint32_t ListenerW6Repl::modeFlags(const std::string &mode)
{
    bool snapshot = mode.find("snapshot") != std::string::npos;
    bool online = mode.find("online") != std::string::npos;
    if (snapshot)
        logInfo("open: stream type + snapshot.");
    if (online)
        logInfo("open: stream type + online.");
    if (snapshot && online)
        return W6REPL_OPEN_SNAPSHOT_ONLINE;
    if (snapshot)
        return W6REPL_OPEN_SNAPSHOT;
    if (online)
        return W6REPL_OPEN_ONLINE;
    logInfo("open: stream type probe.");
    return W6REPL_OPEN_WAIT_REQUEST;
}

void ListenerW6Repl::gatherStartRevisions(const SettingsMap &settings)
{
    const std::string prefix = kRevisionPrefix;
    // The map is sorted, so the keys with the prefix lie side by side and the loop ends at the
    // first other key. "rev.orders" with the value 120 becomes startRevisions_["orders"] = 120.
    for (auto it = settings.lower_bound(prefix); it != settings.end() && it->first.starts_with(prefix); ++it) {
        logInfo("open: start from revision %s.", it->second.c_str());
        startRevisions_[it->first.substr(prefix.size())] = readDecimal(it->second);
    }
    // One explicit revision turns off the continuation for the whole stream: tables that were not
    // named then start from 0 in onSchemeSet, even if lastRevisions_ knows them.
    if (!startRevisions_.empty())
        return;
    // Without explicit revisions a reopened listener goes on after the last
    // record it delivered of each table.
    for (const auto &[table, revision] : lastRevisions_) {
        logInfo("open: start from revision %lld. table: %s", static_cast<long long>(revision), table.c_str());
        // The stored revision was already delivered, so after 500 the stream is asked for 501.
        startRevisions_[table] = revision + 1;
    }
}

// With an empty setting or "noscheme", userScheme_ stays null and the stream is opened without a
// client scheme.
uint32_t ListenerW6Repl::makeUserScheme(uint32_t lifeNumber)
{
    if (schemeSetting_.empty()) {
        logInfo("open: settings scheme is empty.");
        return MV_ERR_OK;
    }
    if (schemeSetting_ == "noscheme") {
        logInfo("open: settings scheme is noscheme.");
        return MV_ERR_OK;
    }
    // A scheme left by an earlier open that failed after making it goes
    // when the receiver hands over the new one.
    if (uint32_t code = W6SchemeCreateSchemeFromUrl(Receiver(userScheme_), schemeSetting_.c_str(), platform_, 5000, 0);
        code != W6ERR_OK) {
        logPlatformFailure("open", "W6SchemeCreateSchemeFromUrl", code);
        return MV_ERR_INVALIDARGUMENT;
    }
    // 0 stands for "not given": open reads a missing "lifenum" as 0, and the scheme then keeps its
    // own life number.
    if (lifeNumber == 0)
        return MV_ERR_OK;
    logInfo("open: scheme set lifenum %d.", static_cast<int>(lifeNumber));
    if (uint32_t code = W6SchemeSetLifeNum(userScheme_.get(), lifeNumber); code != W6ERR_OK) {
        logPlatformFailure("open", "W6SchemeSetLifeNum", code);
        return MV_ERR_INTERNAL;
    }
    return MV_ERR_OK;
}

// The platform keeps `this` as the context of eventHandler, so the listener must stay at its
// address while the stream is open. Platform codes are translated for the caller, while an
// unreadable resume text gives MV_ERR_INTERNAL.
uint32_t ListenerW6Repl::openDatastream(const std::string &resumeText, uint32_t flags)
{
    if (resumeText.empty()) {
        if (uint32_t code = W6ReplOpenDatastream(datastream_.get(), platform_, streamName_.c_str(), flags, eventHandler,
                                                 this, userScheme_.get(), nullptr, 0);
            code != W6ERR_OK) {
            logPlatformFailure("open", "W6ReplOpenDatastream", code);
            return libraryCodeOf(code);
        }
        return MV_ERR_OK;
    }
    std::vector<uint8_t> resume;
    if (!decodeResumeText(resumeText, resume)) {
        logError("open: blob decode failed.");
        return MV_ERR_INTERNAL;
    }
    if (uint32_t code = W6ReplOpenDatastreamEx(datastream_.get(), platform_, streamName_.c_str(), flags, eventHandler,
                                               this, userScheme_.get(), resume.data(),
                                               static_cast<uint32_t>(resume.size()));
        code != W6ERR_OK) {
        logPlatformFailure("open", "W6ReplOpenDatastream", code);
        return libraryCodeOf(code);
    }
    return MV_ERR_OK;
}

uint32_t ListenerW6Repl::open(const char *settings)
{
    logInfo("open: open listener.");
    uint32_t streamState = 0;
    if (uint32_t code = W6ReplGetDatastreamState(datastream_.get(), &streamState); code != W6ERR_OK) {
        logPlatformFailure("open", "W6ReplGetDatastreamState", code);
        return MV_ERR_INTERNAL;
    }
    // A failed stream is not a closed one: it too needs close() before it can be opened again.
    if (streamState != W6REPL_DATASTREAM_STATE_CLOSED) {
        logError("open: wrong listener state, state != W6REPL_DATASTREAM_STATE_CLOSED.");
        return MV_ERR_INTERNAL;
    }
    SettingsMap values;
    if (settings != nullptr && !parseSettings(settings, values)) {
        logError("open: property parse failed.");
        return MV_ERR_INVALIDARGUMENT;
    }

    connection_->addStatusListener(&stateListener_, this);
    connection_->addProcessWatcher(&refusalWatch_);
    // Set together with the registration, so that done undoes it even when a later step of this
    // open fails.
    listeningToState_ = true;
    carriedRefused_ = RefusedTally();
    refusalWatch_.reset();
    uint32_t status = 0;
    if (uint32_t code = W6MQGetStatus(platform_, &status); code != W6ERR_OK) {
        logPlatformFailure("getstate", "W6MQGetStatus", code);
        return MV_ERR_INTERNAL;
    }
    // A connection that is closed already closes the listener right away.
    stateListener_.onStatusChange(status, this);

    openFlags_ = 0;
    lifeTold_ = false;
    std::string mode = settingOr(values, "mode", "snapshot+online");
    if (mode.find("snapshot") == std::string::npos && mode.find("online") == std::string::npos &&
        mode.find("probe") == std::string::npos) {
        logError("open: mode unsupported %s.", mode.c_str());
        return MV_ERR_UNSUPPORTED;
    }
    openFlags_ = modeFlags(mode);
    // The bit makes the opened event call sendFilteredScheme, so it must be in openFlags_ and not
    // just in the local flags.
    if (!tablesSetting_.empty())
        openFlags_ |= W6REPL_OPEN_WAIT_SCHEME;

    startRevisions_.clear();
    std::string resumeText = settingOr(values, "replstate", "");
    auto lifeNumber = static_cast<uint32_t>(readDecimal(settingOr(values, "lifenum", "0")));
    // The wait bit for start revisions goes into this copy only. openFlags_ keeps the mode as the
    // client asked for it, and onSchemeSet reads that bit there to recognise a probe.
    uint32_t flags = openFlags_;
    // A resume text takes precedence: "rev." keys and lastRevisions_ are then ignored, and the
    // empty startRevisions_ keeps onSchemeSet from requesting revisions.
    if (resumeText.empty()) {
        logInfo("open: blob is empty.");
        gatherStartRevisions(values);
        if (!startRevisions_.empty())
            flags |= W6REPL_OPEN_WAIT_REQUEST;
    }
    // onEvent chooses its handler by mode_, so it is set before the stream can deliver anything.
    mode_ = kModeOnline;
    logInfo("open: state changed to MODE_ONLINE.");

    if (uint32_t code = makeUserScheme(lifeNumber); code != MV_ERR_OK)
        return code;
    if (!dbconnSetting_.empty()) {
        logError("open: db repl client unsupported.");
        return MV_ERR_UNSUPPORTED;
    }
    return openDatastream(resumeText, flags);
}

// Asks the stream that currently feeds the client. Whatever is neither closed nor failed counts as
// active, a stream still being opened included.
uint32_t ListenerW6Repl::getstate(uint32_t *state)
{
    W6HDATASTREAM stream = mode_ == kModeSnapshot ? snapshotDatastream_.get() : datastream_.get();
    uint32_t streamState = 0;
    if (uint32_t code = W6ReplGetDatastreamState(stream, &streamState); code != W6ERR_OK) {
        logPlatformFailure("getStatus", "W6ReplGetDatastreamState", code);
        return MV_ERR_INTERNAL;
    }
    if (streamState == W6REPL_DATASTREAM_STATE_CLOSED)
        *state = MV_STATE_CLOSED;
    else if (streamState == W6REPL_DATASTREAM_STATE_FAILED)
        *state = MV_STATE_ERROR;
    else
        *state = MV_STATE_ACTIVE;
    return MV_ERR_OK;
}

// Gives null with MV_ERR_OK until the first scheme event and again after a close. The listener
// owns the descriptor, and a changed scheme, close or done ends its life.
uint32_t ListenerW6Repl::getscheme(const mv_scheme_desc_t **scheme)
{
    *scheme = descriptor_.get();
    return MV_ERR_OK;
}

uint32_t ListenerW6Repl::getconn(mv_conn_t **conn)
{
    *conn = connection_;
    return MV_ERR_OK;
}

uint32_t ListenerW6Repl::done()
{
    logInfo("done: done listener.");
    // The connection holds pointers to members of this object, so they are withdrawn before
    // anything is released.
    if (listeningToState_) {
        connection_->removeStatusListener(&stateListener_);
        connection_->removeProcessWatcher(&refusalWatch_);
        listeningToState_ = false;
    }
    descriptor_.reset();
    if (uint32_t code = freeNow(datastream_); code != W6ERR_OK) {
        logPlatformFailure("done", "W6ReplFreeDatastream", code);
        return MV_ERR_INTERNAL;
    }
    return MV_ERR_OK;
}

} // namespace morva
