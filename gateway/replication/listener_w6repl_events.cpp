// The stream's events: every record and control event of the datastream
// becomes library messages for the client's callback.
#include <cstring>

#include "connection/w6_connection.h"
#include "replication/listener_w6repl.h"
#include "owned_handles.h"
#include "scheme/scheme.h"

namespace morva {
namespace {

constexpr const char *kTypeField = "W6_Type";
constexpr const char *kRedirectField = "W6_Redirect_Address";

// Body of MV_MSG_REPL_CLEARDELETED: table index at 0, revision at 8.
struct ClearedRecord {
    uint32_t table;
    uint32_t unused;
    int64_t revision;
};
// Clients read this body by offset, so the 4 + 4 + 8 bytes must stay free of extra padding.
static_assert(sizeof(ClearedRecord) == 16);

bool isErrorNotice(int32_t type)
{
    return type == W6REPL_EVENT_NO_STREAM || type == W6REPL_EVENT_LINK_LOST || type == W6REPL_EVENT_NOTICE ||
           type == W6REPL_EVENT_SCHEME_MISMATCH || type == W6REPL_EVENT_BAD_RESUME;
}

} // namespace

// A null record marks a control event, whose details are in the message. The platform gets 0
// whatever happened; failures reach the client through the close message instead.
uint32_t ListenerW6Repl::eventHandler(W6HRECORD record, uint32_t table, W6HMSG message, void *context)
{
    auto *listener = static_cast<ListenerW6Repl *>(context);
    if (record != nullptr)
        listener->onRecord(record, table);
    else
        listener->onEvent(message);
    return 0;
}

// The client may close the listener inside this call, which drops schemes and descriptor, so
// callers should not count on them afterwards.
uint32_t ListenerW6Repl::deliver(const mv_msg_t *message)
{
    return callback_(connection_, this, message, callbackData_);
}

// The body is lent for the length of the callback only; several callers pass the address of a
// local variable.
uint32_t ListenerW6Repl::deliverPlain(uint32_t type, const void *data, size_t size)
{
    mv_msg_t message{};
    message.type = type;
    message.data_size = size;
    message.data = const_cast<void *>(data);
    return deliver(&message);
}

void ListenerW6Repl::tell(const char *what, uint32_t type, const void *data, size_t size)
{
    if (uint32_t result = deliverPlain(type, data, size); result != 0)
        logInfo("%s result is %d.", what, static_cast<int>(result));
}

// True means that the listener has already been closed and the client told, so the caller must
// return at once without touching the stream or its schemes.
bool ListenerW6Repl::platformStepFailed(const char *call, uint32_t code, const char *operation)
{
    if (code == W6ERR_OK)
        return false;
    logPlatformFailure(operation, call, code);
    closeOnFailure(code);
    return true;
}

bool ListenerW6Repl::stepFailed(const char *call, uint32_t code)
{
    if (code == MV_ERR_OK)
        return false;
    logFailure("ReplCallback", call, code);
    closeOnFailure(code);
    return true;
}

// Fills one message that points into the record's own buffers, without copying the row. The client
// reads it through the mv_msg_t header, whose type tells it to expect the longer structure.
void ListenerW6Repl::onRecord(W6HRECORD record, uint32_t table)
{
    const void *data = nullptr;
    const uint8_t *nulls = nullptr;
    if (uint32_t code = W6RecordGetBuffers(record, &data, &nulls); code != W6ERR_OK) {
        logPlatformFailure("ReplCallback", "W6RecordGetBuffers", code);
        closeOnFailure(code);
        return;
    }
    // A record of a table that tables_ does not know is dropped silently, before the lookups by
    // index below.
    if (!tables_.has(table))
        return;
    mv_msg_repldata_t message{};
    message.type = MV_MSG_REPLDATA;
    message.data_size = tables_.recordSize(table);
    message.data = const_cast<void *>(data);
    message.msg_index = table;
    message.msg_id = 0;
    message.msg_name = tables_.name(table).c_str();
    // Every replicated table begins with replID, replRev, replAct: the
    // revision is the second 64-bit value.
    if (message.data_size >= 16)
        std::memcpy(&message.rev, static_cast<const uint8_t *>(data) + 8, sizeof message.rev);
    message.num_nulls = tables_.fieldCount(table);
    message.nulls = nulls;
    // The table's name is copied first: the callback may close the listener.
    std::string name = tables_.name(table);
    // A refused record does not move the position. If 6 was accepted and 7 refused, a reopen
    // without explicit revisions asks for 7 again, unless a later record of the same table was
    // accepted meanwhile.
    if (uint32_t result = deliver(reinterpret_cast<const mv_msg_t *>(&message)); result != 0) {
        logInfo("ReplCallback: msg data process result is %d.", static_cast<int>(result));
        return;
    }
    lastRevisions_[name] = message.rev;
}

// Transaction brackets are passed on alike in both modes, so they are handled before the split.
// The other events mean different things depending on which stream feeds the client.
void ListenerW6Repl::onEvent(W6HMSG message)
{
    int32_t type = 0;
    if (platformStepFailed("W6MsgCopyFieldINT32", W6MsgCopyFieldINT32(message, kTypeField, &type)))
        return;
    switch (type) {
    case W6REPL_EVENT_TN_BEGIN:
        tell("ReplCallback: msg transaction begin callback", MV_MSG_TN_BEGIN);
        return;
    case W6REPL_EVENT_TN_COMMIT:
        tell("ReplCallback: msg transaction commit callback", MV_MSG_TN_COMMIT);
        return;
    default:
        break;
    }
    if (mode_ == kModeOnline)
        onOnlineEvent(type, message);
    else
        onSnapshotEvent(type, message);
}

void ListenerW6Repl::onOnlineEvent(int32_t type, W6HMSG message)
{
    switch (type) {
    case W6REPL_EVENT_OPENED:
        logInfo("ReplCallback: stream opened.");
        // The platform waits for a scheme when opened with this bit, so the filtered one is sent
        // as soon as the stream reports itself open.
        if (openFlags_ & W6REPL_OPEN_WAIT_SCHEME) {
            logInfo("ReplCallback: settings filtered scheme");
            sendFilteredScheme(datastream_.get());
        }
        break;
    case W6REPL_EVENT_SCHEME_SET:
        onSchemeSet();
        break;
    case W6REPL_EVENT_LIFENUM:
        onLifeNumber();
        break;
    case W6REPL_EVENT_CLEAR_DELETED:
        onClearDeleted(message);
        break;
    case W6REPL_EVENT_SNAPSHOT_DONE:
        logInfo("ReplCallback: snapshot received");
        // The end of a snapshot is a normal end: the client gets the resume state and a close
        // message with reason 0.
        close();
        break;
    case W6REPL_EVENT_ONLINE:
        logInfo("ReplCallback: online.");
        tell("ReplCallback: msg repl online", MV_MSG_REPL_ONLINE);
        break;
    default:
        if (isErrorNotice(type))
            onNotice(type, message);
        break;
    }
}

// Handles only what matters while the snapshot stream is the source; scheme, life-number and
// clear-deleted events are ignored here.
void ListenerW6Repl::onSnapshotEvent(int32_t type, W6HMSG message)
{
    if (type == W6REPL_EVENT_OPENED) {
        logInfo("ReplCallback: stream opened.");
        if (openFlags_ & W6REPL_OPEN_WAIT_SCHEME)
            sendFilteredScheme(snapshotDatastream_.get());
    } else if (isErrorNotice(type)) {
        logInfo("ReplCallback: notif error state.");
        // The preset value remains the close reason if the code cannot be read, so the result of
        // readNoticeCode is not checked.
        uint32_t code = MV_ERR_INTERNAL;
        readNoticeCode(message, code);
        closeOnFailure(code);
    } else if (type == W6REPL_EVENT_ONLINE) {
        logInfo("ReplCallback: online.");
        // The snapshot stream has caught up, so delivery goes back to the main stream. The client
        // gets no MV_MSG_REPL_ONLINE from this branch.
        stepFailed("switchMode", switchMode(kModeOnline));
    }
}

// Brings tables, scheme and descriptor in line with the stream, then requests start revisions, and
// tells the client last, so that getscheme already answers with the new descriptor inside the
// MV_MSG_OPEN callback.
void ListenerW6Repl::onSchemeSet()
{
    logInfo("ReplCallback: scheme is set.");
    OwnedScheme scheme;
    if (platformStepFailed("W6ReplGetDatastreamScheme", W6ReplGetDatastreamScheme(datastream_.get(), Receiver(scheme))))
        return;
    // closeWith drops streamScheme_, so the first scheme after a reopen always counts as new and
    // the client hears MV_MSG_OPEN again. An equal scheme on an open stream brings no second
    // message.
    bool isNew = streamScheme_ == nullptr || W6SchemeEqualSchemesEx(streamScheme_.get(), scheme.get(), 2) == 0;
    if (isNew) {
        if (streamScheme_ != nullptr)
            logInfo("ReplCallback: free internal scheme.");
        tables_.rebuild(scheme.get(), *this);
        streamScheme_ = std::move(scheme);
        mv_scheme_desc_t *descriptor = nullptr;
        if (stepFailed("Scheme::make", Scheme::make(streamScheme_.get(), &descriptor)))
            return;
        // A client that held the replaced descriptor learns of the new one
        // through the MV_MSG_OPEN below.
        descriptor_.reset(descriptor);
    }
    // Runs for an unchanged scheme too, because the request belongs to the scheme event and not to
    // the change.
    if (!startRevisions_.empty()) {
        logInfo("ReplCallback: setting custom revisions");
        std::vector<int64_t> revisions;
        for (const mv_message_desc_t *table = descriptor_ != nullptr ? descriptor_->messages : nullptr;
             table != nullptr; table = table->next) {
            auto start = startRevisions_.find(table->name != nullptr ? table->name : "");
            // The request goes by position, so each table of the descriptor needs an entry. With
            // tables orders and trades and a start of 501 for trades alone, the list is {0, 501}.
            revisions.push_back(start != startRevisions_.end() ? start->second : 0);
        }
        if (platformStepFailed("W6ReplRequestDatastream",
                               W6ReplRequestDatastream(datastream_.get(), revisions.data(),
                                                       static_cast<uint32_t>(revisions.size()))))
            return;
    }
    if (isNew) {
        // A probe is how a client learns the stream's life number (the order
        // book passes it on); the datastream tells it only when it changed.
        if ((openFlags_ & W6REPL_OPEN_WAIT_REQUEST) != 0 && !lifeTold_ && serverLifeNumber() != 0)
            onLifeNumber();
        tell("ReplCallback: msg open callback", MV_MSG_OPEN);
    }
}

// Asks the server's scheme, as the client's own may carry the number set from "lifenum". A failure
// is only logged and does not close the listener.
uint32_t ListenerW6Repl::serverLifeNumber()
{
    uint32_t lifeNumber = 0;
    OwnedScheme server;
    if (uint32_t code = W6ReplGetDatastreamSrvScheme(datastream_.get(), Receiver(server)); code != W6ERR_OK)
        logPlatformFailure("ReplCallback", "W6ReplGetDatastreamSrvScheme", code);
    else if (code = W6SchemeGetLifeNum(server.get(), &lifeNumber); code != W6ERR_OK)
        logPlatformFailure("ReplCallback", "W6SchemeGetLifeNum", code);
    return lifeNumber;
}

void ListenerW6Repl::onLifeNumber()
{
    logInfo("ReplCallback: life num changed.");
    // Set before the callback, so a scheme event that follows does not tell a probe the number
    // twice.
    lifeTold_ = true;
    uint32_t lifeNumber = serverLifeNumber();
    tell("ReplCallback: msg lifenum changed", MV_MSG_REPL_LIFENUM, &lifeNumber, sizeof lifeNumber);
}

// The body is a table count followed by that many pairs of table index and revision. The parser
// moves forward with each read, so the count must be taken first. A count of 2 gives two messages
// of 16 bytes.
void ListenerW6Repl::onClearDeleted(W6HMSG message)
{
    logInfo("ReplCallback: clear deleted.");
    const void *body = nullptr;
    uint32_t size = 0;
    if (platformStepFailed("W6MsgGetBody", W6MsgGetBody(message, &body, &size)))
        return;
    // An empty body or a zero count breaks the expected layout and closes the listener, as the
    // client could not learn what was cleared.
    if (body == nullptr || size == 0) {
        closeOnFailure(MV_ERR_INTERNAL);
        return;
    }
    OwnedParse parse;
    if (platformStepFailed("parser", W6MsgInitParse(message, Receiver(parse))))
        return;
    uint32_t count = 0;
    if (platformStepFailed("W6MsgParseGetPointer", W6MsgParseGetPointer(parse.get(), "u4", &count)))
        return;
    if (count == 0) {
        logError("ReplCallback: table count is 0.");
        closeOnFailure(MV_ERR_INTERNAL);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ClearedRecord cleared{};
        // If a later pair cannot be read, the messages for the earlier ones have already gone out;
        // the close message then follows them.
        if (platformStepFailed("W6MsgParseGetPointer",
                               W6MsgParseGetPointer(parse.get(), "u4i8", &cleared.table, &cleared.revision)))
            return;
        tell("ReplCallback: msg clear deleted", MV_MSG_REPL_CLEARDELETED, &cleared, sizeof cleared);
    }
}

// The body is taken as one 32-bit code, and the length passed in keeps the copy within that
// variable.
bool ListenerW6Repl::readNoticeCode(W6HMSG message, uint32_t &code)
{
    uint32_t length = sizeof code;
    if (uint32_t failure = W6MsgCopyBody(message, &code, &length); failure != W6ERR_OK) {
        logPlatformFailure("ReplCallback", "W6MsgCopyBody", failure);
        return false;
    }
    return true;
}

void ListenerW6Repl::onNotice(int32_t type, W6HMSG message)
{
    logInfo("ReplCallback: notif error state.");
    uint32_t code = 0;
    if (!readNoticeCode(message, code)) {
        closeOnFailure(MV_ERR_INTERNAL);
        return;
    }
    // A redirect arrives as a notice but is no error: the listener stays open and changes its
    // source. Both conditions are needed, since the code has this meaning only in a general
    // notice.
    if (type == W6REPL_EVENT_NOTICE && code == W6ERR_REPL_REDIRECT) {
        const void *address = nullptr;
        uint32_t size = 0;
        if (platformStepFailed("W6MsgGetFieldStr", W6MsgGetBinaryField(message, kRedirectField, &address, &size)))
            return;
        // The field's bytes end with a zero byte; the size bounds the read
        // should one arrive without it.
        const char *text = static_cast<const char *>(address);
        // Stored before switchMode is called. A field of 16 bytes with 15 characters and the zero
        // gives 15 characters; a null field gives an empty address.
        redirectAddress_.assign(text, text != nullptr ? strnlen(text, size) : 0);
        stepFailed("switchMode", switchMode(kModeSnapshot));
        return;
    }
    if (uint32_t failure = sendCloseMessages(code); failure != MV_ERR_OK)
        logFailure("ReplCallback", "sendCloseMessages", failure);
}

} // namespace morva
