/*
 * Presents two replication streams as one order book: first a snapshot of the orders, then the log
 * that continues it. open() starts two probes that fetch the schemes; when both are copied,
 * switchToActive() merges them and opens the snapshot, and the snapshot's online message makes
 * startOnline() swap it for the log. phase_ tells close() which side is running, and closingSides_
 * marks closes made here, so that onSideClosed() does not take them for a side's failure. The
 * sub-listeners call back with this object as their parameter, and what the client gets goes
 * through deliver().
 */
#include "replication/listener_w6ordbook.h"
#include "scheme/text_result.h"

#include <cstring>

#include "connection/library_connection.h"
#include "core/environment.h"
#include "core/object_url.h"
#include "core/settings.h"
#include "scheme/formatter.h"
#include "scheme/scheme.h"

namespace morva {
namespace {

std::string subListenerUrl(const std::string &stream, const std::string &schemeUrl)
{
    std::string url = "w6repl://" + stream;
    if (!schemeUrl.empty())
        url += ";scheme=" + schemeUrl;
    return url;
}

ListenerW6OrdBook &self(void *parameter)
{
    // The cast must name the very type init() passed as `this`. Casting to a base class here could
    // yield another address.
    return *static_cast<ListenerW6OrdBook *>(parameter);
}

} // namespace

ListenerW6OrdBook::ListenerW6OrdBook() : MorvaObj("morva.listener", static_cast<mv_listener_t *>(this)) {}

ListenerW6OrdBook::~ListenerW6OrdBook() = default;

// Checks the environment, the connection and the URL, then creates the four sub-listeners without
// opening them. They are started later by open(), switchToActive() and startOnline().
uint32_t ListenerW6OrdBook::init(mv_conn_t *conn, const char *url, mv_callback_t cb, void *user_data)
{
    logInfo("init: init orderbook listener.");
    Environment *environment = Environment::current();
    if (environment == nullptr || !environment->mqStarted() || !environment->replStarted()) {
        logError("init: zenda Mq, ReplClient not initialized.");
        return MV_ERR_INVALIDARGUMENT;
    }
    W6Connection *connection = nullptr;
    if (!takeInitConnection(*this, conn, false, connection))
        return MV_ERR_UNSUPPORTED;
    ObjectUrl parsed;
    const InitUrlRule rule{"w6ordbook", "init: host is empty.", "init: unsupported proto was input."};
    if (uint32_t code = parseInitUrl(url, rule, parsed); code != MV_ERR_OK)
        return code;

    connection_ = connection;
    platform_ = connection->handle();
    onlineStream_ = parsed.host;
    snapshotStream_ = parsed.param("snapshot");
    onlineSchemeUrl_ = parsed.param("scheme");
    snapshotSchemeUrl_ = parsed.param("snapshot.scheme");
    snapshotData_ = settingOr(parsed.settings, "snapshot.data", "orders");
    onlineData_ = settingOr(parsed.settings, "online.data", "orders_log");
    std::string bind = settingOr(parsed.settings, "snapshot.bind", "info.logRev");
    // The first dot splits the value: "info.logRev" gives table "info" and field "logRev", while
    // "a.b.c" would give "a" and "b.c".
    size_t dot = bind.find('.');
    if (dot == std::string::npos) {
        logError("init: bind '.' delimiter not found, format is: bind_table.bind_field.");
        return MV_ERR_INVALIDARGUMENT;
    }
    bindTable_ = bind.substr(0, dot);
    bindField_ = bind.substr(dot + 1);

    const std::pair<const std::string *, const char *> required[] = {
        {&onlineStream_, "init: stream online is empty."}, {&snapshotStream_, "init: stream snapshot is empty."},
        {&onlineData_, "init: online table is empty."},    {&snapshotData_, "init: data is empty."},
        {&bindTable_, "init: bind table is empty."},       {&bindField_, "init: bind field is empty."},
    };
    // The loop goes through the whole list before init() fails, so one attempt logs every empty
    // parameter.
    bool complete = true;
    for (const auto &[value, line] : required) {
        if (value->empty()) {
            logError("%s", line);
            complete = false;
        }
    }
    if (!complete)
        return MV_ERR_INVALIDARGUMENT;

    callback_ = cb;
    callbackData_ = user_data;
    std::string onlineUrl = subListenerUrl(onlineStream_, onlineSchemeUrl_);
    std::string snapshotUrl = subListenerUrl(snapshotStream_, snapshotSchemeUrl_);
    // The slot is a pointer to the member, which lets one loop fill four different members.
    struct Step {
        std::unique_ptr<ListenerW6Repl> *slot;
        const std::string *url;
        mv_callback_t handler;
        const char *failure;
    };
    // Each stream gets two listeners on the same URL, one to probe the scheme and one to read
    // data. Separate handlers tell their messages apart.
    const Step steps[] = {
        {&online_, &onlineUrl, onlineCallback, "init: listenet online init error."},
        {&onlineprobe_, &onlineUrl, ProbeOnlineCallback, "init: listenet online probe init error."},
        {&snapshot_, &snapshotUrl, snapshotCallback, "init: listenet snapshot init error."},
        {&snapshotprobe_, &snapshotUrl, ProbeSnapshotCallback, "init: listenet snapshot probe init error."},
    };
    for (const Step &step : steps) {
        // The listener reaches its slot after init() has succeeded, so destroySubListeners() calls
        // done() on initialised listeners only. After a failure it removes those from the earlier
        // steps.
        auto listener = std::make_unique<ListenerW6Repl>();
        if (uint32_t code = listener->init(conn, step.url->c_str(), step.handler, this); code != MV_ERR_OK) {
            logError("%s", step.failure);
            destroySubListeners();
            return code;
        }
        *step.slot = std::move(listener);
    }
    return MV_ERR_OK;
}

// Empty slots are skipped, which makes this usable after a partly failed init() and when called
// again. Each listener gets done() before it is deleted.
void ListenerW6OrdBook::destroySubListeners()
{
    for (std::unique_ptr<ListenerW6Repl> *slot : {&onlineprobe_, &online_, &snapshotprobe_, &snapshot_}) {
        if (*slot == nullptr)
            continue;
        (*slot)->done();
        slot->reset();
    }
}

// Starts just the probes; the data sides follow from their callbacks. The settings argument is
// ignored, and a book in MV_STATE_ERROR is refused until it has been closed.
uint32_t ListenerW6OrdBook::open(const char *)
{
    if (state_ != MV_STATE_CLOSED)
        return MV_ERR_INCORRECTSTATE;
    // Values from an earlier run must not leak into this one. If the snapshot brings no bind
    // record, revision 0 makes the log start at 1, and life number 0 is left out of the log's
    // settings.
    bindRevision_ = 0;
    bindOffset_ = 0;
    lifeNumber_ = 0;
    // Every open rebuilds the book from the whole snapshot: continuing after
    // the records an earlier open delivered would leave out every order that
    // did not change since.
    snapshot_->forgetLastRevisions();
    if (uint32_t code = snapshotprobe_->open("mode=probe"); code != MV_ERR_OK)
        return code;
    if (uint32_t code = onlineprobe_->open("mode=probe"); code != MV_ERR_OK)
        return code;
    state_ = MV_STATE_OPENING;
    phase_ = kPhaseProbe;
    return MV_ERR_OK;
}

// The client sees this book and its connection in place of the sub-listener that produced the
// message. The client's result is returned, and the data handlers pass it back to that
// sub-listener.
uint32_t ListenerW6OrdBook::deliver(const mv_msg_t *message)
{
    return callback_(connection_, this, message, callbackData_);
}

// Returns the offset of the bind field within its record, or 0 when the table or the field is
// absent. The search goes on past a table of the right name that lacks the field.
uint32_t ListenerW6OrdBook::findBindOffset(const mv_scheme_desc_t &scheme) const
{
    for (const mv_message_desc_t *table = scheme.messages; table != nullptr; table = table->next) {
        if (table->name == nullptr || bindTable_ != table->name)
            continue;
        for (const mv_field_desc_t *field = table->fields; field != nullptr; field = field->next) {
            if (field->name != nullptr && bindField_ == field->name)
                return field->offset;
        }
    }
    return 0;
}

uint32_t ListenerW6OrdBook::failProbes(const char *operation, const char *line)
{
    // The state changes before the probes close, and their close results are ignored because the
    // book has failed already. MV_ERR_INTERNAL travels back through the probe's callback.
    state_ = MV_STATE_ERROR;
    OwnClose own(closingSides_);
    snapshotprobe_->close();
    onlineprobe_->close();
    logError("%s: %s", operation, line);
    logInfo("%s: orderbook state changed to MV_STATE_ERROR.", operation);
    return MV_ERR_INTERNAL;
}

uint32_t ListenerW6OrdBook::ProbeSnapshotCallback(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *parameter)
{
    return self(parameter).onSnapshotProbe(*msg);
}

uint32_t ListenerW6OrdBook::onSnapshotProbe(const mv_msg_t &message)
{
    if (message.type == MV_MSG_CLOSE)
        return onSideClosed("snapshot probe", message);
    // The scheme is asked for when the probe reports itself open; other messages are of no use
    // here.
    if (message.type != MV_MSG_OPEN)
        return 0;
    const mv_scheme_desc_t *scheme = nullptr;
    if (uint32_t code = snapshotprobe_->getscheme(&scheme); code != MV_ERR_OK) {
        logFailure("ProbeSnapshotCallback", "mv_lsn_getscheme", code);
        return code;
    }
    // A bind field at offset 0 would be the record's replID: it counts as
    // not found.
    bindOffset_ = scheme != nullptr ? findBindOffset(*scheme) : 0;
    if (bindOffset_ == 0) {
        return failProbes("ProbeSnapshotCallback", "field offset not found.");
    }
    // The book needs a tree of its own: switchToActive() closes the probe and then relinks the
    // table list.
    if (uint32_t code = Scheme::copy(scheme, Receiver(snapshotScheme_)); code != MV_ERR_OK) {
        logFailure("ProbeSnapshotCallback", "Scheme::copy", code);
        return failProbes("ProbeSnapshotCallback", "Failed to switch to snapshot mode.");
    }
    logInfo("ProbeSnapshotCallback: orderbook snapshot scheme ready");
    // The probes may finish in either order. The first to finish gets MV_ERR_OK with nothing done,
    // the second carries out the switch.
    if (switchToActive() != MV_ERR_OK)
        return failProbes("ProbeSnapshotCallback", "Failed to switch to snapshot mode.");
    return 0;
}

uint32_t ListenerW6OrdBook::ProbeOnlineCallback(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *parameter)
{
    return self(parameter).onOnlineProbe(*msg);
}

uint32_t ListenerW6OrdBook::onOnlineProbe(const mv_msg_t &message)
{
    if (message.type == MV_MSG_REPL_LIFENUM) {
        // A missing or short payload leaves the number as it was, which is 0 after open(). memcpy
        // spares the payload any alignment requirement.
        if (message.data != nullptr && message.data_size >= sizeof lifeNumber_)
            std::memcpy(&lifeNumber_, message.data, sizeof lifeNumber_);
        return 0;
    }
    if (message.type == MV_MSG_CLOSE)
        return onSideClosed("online probe", message);
    if (message.type != MV_MSG_OPEN)
        return 0;
    const mv_scheme_desc_t *scheme = nullptr;
    if (uint32_t code = onlineprobe_->getscheme(&scheme); code != MV_ERR_OK) {
        logFailure("ProbeOnlineCallback", "mv_lsn_getscheme", code);
        return code;
    }
    if (uint32_t code = Scheme::copy(scheme, Receiver(onlineScheme_)); code != MV_ERR_OK) {
        logFailure("ProbeOnlineCallback", "Scheme::copy", code);
        return failProbes("ProbeOnlineCallback", "Failed to switch to snapshot mode.");
    }
    logInfo("ProbeOnlineCallback: orderbook online scheme ready");
    if (switchToActive() != MV_ERR_OK)
        return failProbes("ProbeOnlineCallback", "Failed to switch to snapshot mode.");
    return 0;
}

// Runs after each probe's scheme is copied and acts once both are there. The probes are closed
// first, then the schemes are merged, and last the snapshot is opened, so the merged scheme is in
// place before the first snapshot message.
uint32_t ListenerW6OrdBook::switchToActive()
{
    if (snapshotScheme_ == nullptr || onlineScheme_ == nullptr)
        return MV_ERR_OK;
    logInfo("Both schemes are ready, going to data query state");
    // Closing the probes can bring MV_MSG_CLOSE back into their handlers. Without this mark
    // onSideClosed() would shut the whole book down.
    OwnClose own(closingSides_);
    if (uint32_t code = snapshotprobe_->close(); code != MV_ERR_OK) {
        logFailure("switchToActive", "snapshotprobe->close", code);
        return code;
    }
    if (uint32_t code = onlineprobe_->close(); code != MV_ERR_OK) {
        logFailure("switchToActive", "onlineprobe->close", code);
        return code;
    }
    // The online tables go behind the snapshot's; the merged tree owns them
    // from now on and the online copy's root goes alone.
    snapshotTableCount_ = snapshotScheme_->num_messages;
    // Walking the links rather than the nodes ends at the null link to be filled, so an empty
    // snapshot list needs no special case.
    mv_message_desc_t **tail = &snapshotScheme_->messages;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = onlineScheme_->messages;
    // snapshotTableCount_ had to be taken before this sum. With 3 snapshot and 2 online tables it
    // stays 3 while the merged scheme counts 5.
    snapshotScheme_->num_messages += onlineScheme_->num_messages;
    // Left attached, the tables would be released with the root below, while the merged list still
    // links to them.
    onlineScheme_->messages = nullptr;
    onlineScheme_->num_messages = 0;
    onlineScheme_.reset();
    // With both copies given up, the next open() again waits for two fresh schemes.
    merged_ = std::move(snapshotScheme_);

    // The snapshot has to run up to its online point, since MV_MSG_REPL_ONLINE is what triggers
    // startOnline().
    if (uint32_t code = snapshot_->open("mode=snapshot+online"); code != MV_ERR_OK) {
        logFailure("switchToActive", "snapshot->open", code);
        return code;
    }
    phase_ = kPhaseSnapshot;
    return MV_ERR_OK;
}

uint32_t ListenerW6OrdBook::snapshotCallback(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *parameter)
{
    return self(parameter).onSnapshot(*msg);
}

// Sorts the snapshot's records: the bind table supplies the revision for the log, the data table
// goes to the client, and other tables are dropped. Snapshot tables come first in the merged
// scheme, so their indexes need no change.
uint32_t ListenerW6OrdBook::onSnapshot(const mv_msg_t &message)
{
    switch (message.type) {
    case MV_MSG_OPEN:
        // The book counts as active from the snapshot's open, and the client gets this one open
        // message. onOnline() swallows the log's own.
        state_ = MV_STATE_ACTIVE;
        return deliver(&message);
    case MV_MSG_REPLDATA: {
        const auto *record = reinterpret_cast<const mv_msg_repldata_t *>(&message);
        if (record->msg_name == nullptr)
            return 0;
        // The latest bind record wins, and one too short for the field leaves the earlier
        // revision. With offset 24 and an 8-byte value, at least 32 bytes are needed. This test
        // comes first, so a data table with the same name as the bind table would never be
        // delivered.
        if (bindTable_ == record->msg_name) {
            if (record->data != nullptr && bindOffset_ + sizeof bindRevision_ <= record->data_size)
                std::memcpy(&bindRevision_, static_cast<const uint8_t *>(record->data) + bindOffset_,
                            sizeof bindRevision_);
            return 0;
        }
        if (snapshotData_ == record->msg_name)
            return deliver(&message);
        return 0;
    }
    case MV_MSG_REPL_ONLINE:
        return startOnline();
    case MV_MSG_REPL_CLEARDELETED:
        // The snapshot's removed orders may leave it after a notice; a client
        // that passed them without seeing them drops them on this message.
        return clearsSnapshotData(message) ? deliver(&message) : 0;
    case MV_MSG_CLOSE:
        return onSideClosed("snapshot", message);
    default:
        return 0;
    }
}

// The payload starts with a table index, which is resolved by walking the merged list. The result
// is true only if it names the snapshot's data table.
bool ListenerW6OrdBook::clearsSnapshotData(const mv_msg_t &message) const
{
    uint32_t index = 0;
    if (message.data == nullptr || message.data_size < sizeof index || merged_ == nullptr)
        return false;
    std::memcpy(&index, message.data, sizeof index);
    const mv_message_desc_t *table = merged_->messages;
    for (uint32_t i = 0; i < index && table != nullptr; ++i)
        table = table->next;
    // The merged list runs on into the online tables. With 3 snapshot tables, index 3 would land
    // on the first online one, and the count check rules that out.
    return index < snapshotTableCount_ && table != nullptr && table->name != nullptr && snapshotData_ == table->name;
}

// Runs inside the snapshot's callback. The snapshot is closed first, so its records and those of
// the log never mix; a failure of either step puts the book in MV_STATE_ERROR.
uint32_t ListenerW6OrdBook::startOnline()
{
    OwnClose own(closingSides_);
    if (snapshot_->close() != MV_ERR_OK) {
        logError("close: listener snapshot close error.");
        logInfo("snapshotCallback: orderbook state changed to MV_STATE_ERROR.");
        state_ = MV_STATE_ERROR;
        return MV_ERR_INTERNAL;
    }
    char settings[512];
    // The log starts one past the revision the snapshot recorded, so that no change is repeated or
    // lost. Revision 1500 and life number 7 give "rev.orders_log=1501;lifenum=7" for the default
    // table.
    auto from = static_cast<unsigned long long>(bindRevision_ + 1);
    if (lifeNumber_ != 0)
        format(settings, sizeof settings, "rev.%s=%llu;lifenum=%u", onlineData_.c_str(), from, lifeNumber_);
    else
        format(settings, sizeof settings, "rev.%s=%llu", onlineData_.c_str(), from);
    if (uint32_t code = online_->open(settings); code != MV_ERR_OK) {
        state_ = MV_STATE_ERROR;
        logInfo("snapshotCallback: orderbook state changed to MV_STATE_ERROR.");
        return code;
    }
    // From here on closeSides() closes the log instead of the snapshot.
    phase_ = kPhaseOnline;
    logInfo("snapshotCallback: orderbook state changed to MODE_ONLINE.");
    return 0;
}

uint32_t ListenerW6OrdBook::onlineCallback(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *parameter)
{
    return self(parameter).onOnline(*msg);
}

// Passes the log on as a continuation of the snapshot. The log's open, life number,
// cleared-records and state messages stop here; the client already had its open from the snapshot.
uint32_t ListenerW6OrdBook::onOnline(const mv_msg_t &message)
{
    switch (message.type) {
    case MV_MSG_OPEN:
    case MV_MSG_REPL_LIFENUM:
    case MV_MSG_REPL_CLEARDELETED:
    case MV_MSG_REPL_STATE:
        return 0;
    case MV_MSG_CLOSE:
        return onSideClosed("online", message);
    case MV_MSG_REPLDATA: {
        // The online tables sit behind the snapshot's in the merged scheme.
        mv_msg_repldata_t shifted = *reinterpret_cast<const mv_msg_repldata_t *>(&message);
        // With 3 snapshot tables, online index 0 becomes 3. The shift is made on a copy, which
        // leaves the sub-listener's message untouched and lasts only for the callback. Unlike on
        // the snapshot side, records of every table are passed on.
        shifted.msg_index += snapshotTableCount_;
        return deliver(reinterpret_cast<const mv_msg_t *>(&shifted));
    }
    // MV_MSG_REPL_ONLINE is among the types passed on here. The snapshot's own was consumed by
    // startOnline(), so the client hears of it from the log.
    default:
        return deliver(&message);
    }
}

// One side ending unasked ends the whole book: the reason is taken, the sides still open are
// closed, and the client gets a single close message.
uint32_t ListenerW6OrdBook::onSideClosed(const char *side, const mv_msg_t &message)
{
    if (closingSides_ || state_ == MV_STATE_CLOSED)
        return 0; // a close of our own, or the echo of one
    // A close without a reason is no normal end of a book that was never
    // asked to close.
    uint32_t reason = MV_ERR_INTERNAL;
    // The reason is copied out before any listener is closed, so nothing below depends on the
    // message's data.
    if (message.data != nullptr && message.data_size >= sizeof reason)
        std::memcpy(&reason, message.data, sizeof reason);
    logError("%s side closed by itself, reason 0x%x (%s); the order book closes.", side, static_cast<unsigned>(reason),
             mv_err_getstr(reason));
    {
        // The mark covers just this block, and the client is told after it has ended.
        OwnClose own(closingSides_);
        for (ListenerW6Repl *listener : {snapshotprobe_.get(), onlineprobe_.get(), snapshot_.get(), online_.get()}) {
            uint32_t state = MV_STATE_CLOSED;
            // Sides that are closed already are skipped, so this works in any phase without
            // looking at phase_.
            if (listener->getstate(&state) == MV_ERR_OK && state != MV_STATE_CLOSED)
                listener->close();
        }
    }
    // The state is set before the client is told, so getstate() called from its callback already
    // reports the book as closed.
    state_ = MV_STATE_CLOSED;
    phase_ = kPhaseProbe;
    logInfo("close: orderbook state changed to MV_STATE_CLOSED.");
    return tellClosed(reason);
}

// The message and its reason live on this stack frame. A client that wants the reason later has to
// copy it during the callback.
uint32_t ListenerW6OrdBook::tellClosed(uint32_t reason)
{
    mv_msg_t closed{};
    closed.type = MV_MSG_CLOSE;
    closed.data_size = sizeof reason;
    closed.data = &reason;
    return deliver(&closed);
}

uint32_t ListenerW6OrdBook::close()
{
    // If a side fails to close, the client gets the code and no close message, and the state stays
    // as it was.
    if (uint32_t code = closeSides(); code != MV_ERR_OK)
        return code;
    // The client hears of every close, in whichever phase it came.
    tellClosed(0);
    return MV_ERR_OK;
}

uint32_t ListenerW6OrdBook::closeSides()
{
    logInfo("close: close orderbook listener.");
    OwnClose own(closingSides_);
    uint32_t code = MV_ERR_OK;
    // phase_ picks the sides to close, since the book runs either the two probes or one data side.
    // It is not reset here; open() sets it back.
    if (phase_ == kPhaseProbe) {
        logInfo("close: close probe stream.");
        snapshotprobe_->close();
        code = onlineprobe_->close();
    } else if (phase_ == kPhaseSnapshot) {
        logInfo("close: close snapshot.");
        code = snapshot_->close();
    } else {
        logInfo("close: close online.");
        code = online_->close();
    }
    if (code != MV_ERR_OK) {
        logError("close: listener snapshot or listener online close error.");
        return code;
    }
    logInfo("close: listener state changed to MV_STATE_CLOSED.");
    state_ = MV_STATE_CLOSED;
    return MV_ERR_OK;
}

uint32_t ListenerW6OrdBook::done()
{
    logInfo("init: done orderbook listener.");
    // Destroyed without a close, the book tells its client nothing more.
    if (state_ != MV_STATE_CLOSED)
        closeSides();
    // The sub-listeners go before the schemes, because their callbacks read merged_.
    destroySubListeners();
    merged_.reset();
    snapshotScheme_.reset();
    onlineScheme_.reset();
    return MV_ERR_OK;
}

uint32_t ListenerW6OrdBook::getstate(uint32_t *state)
{
    *state = state_;
    return MV_ERR_OK;
}

// Gives null until both probes have delivered their schemes. The tree lists the snapshot's tables
// first, then the online ones, and stays the book's property: a later merge or done() releases it.
uint32_t ListenerW6OrdBook::getscheme(const mv_scheme_desc_t **scheme)
{
    *scheme = merged_.get();
    return MV_ERR_OK;
}

uint32_t ListenerW6OrdBook::getconn(mv_conn_t **conn)
{
    *conn = connection_;
    return MV_ERR_OK;
}

uint32_t ListenerW6OrdBook::getrefused(uint64_t *count, char *reason, uint32_t *size)
{
    // The probes read nothing but the schemes, which the sides read again.
    RefusedTally tally;
    // Before init() and after done() the sides are null and add nothing.
    for (const ListenerW6Repl *side : {snapshot_.get(), online_.get()}) {
        if (side != nullptr)
            tally.add(side->refusedSoFar());
    }
    *count = tally.count;
    // A null size asks for the count alone, and `reason` is then not touched. The count is written
    // before the text is copied, so it is set even if the copy fails.
    return size == nullptr ? MV_ERR_OK : copyText(tally.first, reason, size);
}

} // namespace morva
