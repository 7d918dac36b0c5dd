/*
 * Sends messages to a named service and hands the replies to registered handlers. Opening loads a
 * scheme, if one is wanted, and resolves the service's address; both must succeed before the state
 * turns active, which posting and reply handling require. A record is allocated or built from the
 * scheme, filled by the client, then posted: its time stamp is written, its body composed, its
 * address and type fields set, and the platform message sent. A reply comes back through a static
 * callback that finds the publisher by serial number, wraps the reply in a stack record and walks
 * the handlers. Closing tells the handlers first, then drops the scheme.
 */
#include "publisher_w6mq.h"

#include <cinttypes>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "composed_record.h"
#include "core/environment.h"
#include "core/object_url.h"
#include "core/settings.h"
#include "connection/library_connection.h"
#include "raw_format_composer.h"
#include "reply_routes.h"
#include "connection/failure_cause.h"
#include "scheme/formatter.h"
#include "owned_handles.h"
#include "scheme/scheme.h"
#include "w6bin_format_composer.h"
#include "wire_field.h"

namespace morva {
namespace {

constexpr uint32_t kSchemeWaitMs = 5000;
constexpr uint32_t kAddressSize = 1024;
// Marks a reply whose type is not in the scheme. No vector reaches this size, so looking up the
// message at this index gives null.
constexpr size_t kUnknownIndex = std::numeric_limits<size_t>::max();
constexpr uint32_t kAbsentField = W6ERR_MSG_NO_FIELD;
constexpr std::string_view kSystemCategory = "W6_System";

} // namespace

PublisherW6MQ::PublisherW6MQ()
    : MorvaObj("morva.publisher", static_cast<mv_publisher_t *>(this)),
      serial_(ReplyRoutes::enter(this)),
      records_(*this, std::make_unique<W6BinFormatComposer>())
{
}

PublisherW6MQ::~PublisherW6MQ()
{
    // The serial is withdrawn before the handlers are told, so from here on a platform callback no
    // longer finds this object, which is being torn down.
    ReplyRoutes::leave(serial_);
    // A publisher deleted without done still lets its handlers go.
    notifyClosing();
}

uint32_t PublisherW6MQ::init(mv_conn_t *conn, const char *url)
{
    logInfo("init: init publisher.");
    Environment *environment = Environment::current();
    if (environment == nullptr || !environment->mqStarted()) {
        logError("init: zenda Mq not initialized.");
        return MV_ERR_INVALIDARGUMENT;
    }
    W6Connection *connection = nullptr;
    if (!takeInitConnection(*this, conn, false, connection))
        return MV_ERR_UNSUPPORTED;
    ObjectUrl parsed;
    const InitUrlRule rule{"w6mq", "init: failed, host is empty.", "init: failed, unsupported proto was input."};
    if (uint32_t code = parseInitUrl(url, rule, parsed); code != MV_ERR_OK)
        return code;
    // Any other format would compose bodies that the service and the reply
    // listeners read differently, so it is refused rather than guessed.
    std::string format = settingOr(parsed.settings, "format", "w6binfmt");
    if (format != "raw" && format != "w6binfmt") {
        logError("init: failed, unsupported format %s was input.", format.c_str());
        return MV_ERR_UNSUPPORTED;
    }
    // Members are set only after the connection, URL and format checks have passed, so an init
    // that fails leaves the earlier settings as they were.
    connection_ = connection;
    handle_ = connection->handle();
    service_ = parsed.host;
    schemeSetting_ = parsed.param("scheme");
    timeoutMs_ = static_cast<uint32_t>(readDecimal32(settingOr(parsed.settings, "timeout", "60000")));
    category_ = parsed.param("category");
    // The flag and the composer must agree: setBody uses the composer's output when the flag is
    // set and the record's own data when it is not.
    binary_ = format == "w6binfmt";
    if (binary_)
        records_.setComposer(std::make_unique<W6BinFormatComposer>());
    else
        records_.setComposer(std::make_unique<RawFormatComposer>());
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::done()
{
    logInfo("done: done publisher.");
    // A client that closed before destroying, as it should, is not told
    // off for it.
    if (state_ != MV_STATE_CLOSED)
        close();
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::open(const char *)
{
    logInfo("open: open publisher.");
    if (state_ != MV_STATE_CLOSED) {
        logError("open: connection state %d != MV_STATE_CLOSED.", static_cast<int>(state_));
        return MV_ERR_INCORRECTSTATE;
    }
    uint32_t code = MV_ERR_OK;
    // Without a scheme the catalog stays empty, so msgnew refuses every key. Posting then works
    // only with the raw format, because the binary format needs the message's description to
    // compose a body.
    if (schemeSetting_ == "noscheme") {
        logInfo("open: settings scheme is noscheme.");
    } else if (!schemeSetting_.empty()) {
        code = loadScheme(schemeSetting_, false);
    } else {
        Environment *environment = Environment::current();
        std::string repository = environment != nullptr ? environment->schemeRepository() : std::string();
        char url[kAddressSize];
        // For repository "main" and service "orders" this gives "|MQ|main|service_orders". It is
        // loaded as optional, unlike a scheme named in the settings, whose absence fails the open.
        format(url, sizeof url, "|MQ|%s|service_%s", repository.c_str(), service_.c_str());
        code = loadScheme(url, true);
    }
    if (code == MV_ERR_OK)
        code = resolveService();
    // The scheme may have loaded before the address lookup failed. Dropping it keeps a closed
    // publisher free of a scheme and lets the next open start from nothing.
    if (code != MV_ERR_OK) {
        dropScheme();
        return code;
    }
    state_ = MV_STATE_ACTIVE;
    logInfo("open: connection state changed to MV_STATE_ACTIVE.");
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::loadScheme(const std::string &url, bool optional)
{
    // The platform's scheme is needed only while the descriptor is built from it; this owner
    // releases it on every return path.
    OwnedScheme platformScheme;
    if (uint32_t code = W6SchemeCreateSchemeFromUrl(Receiver(platformScheme), url.c_str(), handle_,
                                                    kSchemeWaitMs, 0);
        code != W6ERR_OK) {
        // Only a scheme the router does not have lets the publisher go on
        // without one.  One it could not read now (no link, no leader for
        // the repository during an election, a time-out) fails the open with
        // its cause: opened without it, the publisher would refuse every
        // message by name.
        if (optional && code == W6ERR_SCHEME_NOT_FOUND) {
            logInfo("open: failed to get server scheme %s", url.c_str());
            return MV_ERR_OK;
        }
        logPlatformFailure("open", "W6SchemeCreateSchemeFromUrl", code);
        // A scheme that does not read (a missing file, bad text) is a bad
        // setting; the causes of a router that did not answer keep theirs.
        uint32_t cause = libraryCodeOf(code);
        return cause == MV_ERR_INTERNAL ? MV_ERR_INVALIDARGUMENT : cause;
    }
    mv_scheme_desc_t *built = nullptr;
    if (uint32_t code = Scheme::make(platformScheme.get(), &built); code != MV_ERR_OK) {
        logFailure("open", "Scheme::make", code);
        return code;
    }
    // From here the publisher owns the descriptor. The catalog may still point into the one just
    // replaced, so initScheme must follow at once, before any lookup.
    scheme_.reset(built);
    initScheme();
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::resolveService()
{
    char address[kAddressSize] = {};
    // Passed by address, this holds the buffer's capacity on the way in.
    uint32_t length = sizeof address;
    if (uint32_t code = W6MQServiceResolve(handle_, service_.c_str(), address, &length, 0, 0); code != W6ERR_OK) {
        logPlatformFailure("open", "W6MQServiceResolve", code);
        return MV_ERR_INTERNAL;
    }
    // The text is ended by force before it becomes a string, so an address that fills the buffer
    // is read as at most 1023 characters.
    address[sizeof address - 1] = '\0';
    serviceAddress_ = address;
    return MV_ERR_OK;
}

void PublisherW6MQ::initScheme()
{
    logInfo("initScheme: init publisher scheme.");
    catalog_.clear();
    if (scheme_ == nullptr) {
        logInfo("initScheme: scheme desc is null.");
        return;
    }
    catalog_.rebuild(scheme_.get(), *this);
}

// The catalog points into the descriptor, so the two are emptied together; clearing the tables
// does not touch the messages they point to.
void PublisherW6MQ::dropScheme()
{
    scheme_.reset();
    catalog_.clear();
}

void PublisherW6MQ::notifyClosing()
{
    // The set is taken first, so a handler that reacts cannot disturb the walk.
    std::map<IReplyListener *, void *> closing;
    // The swap also empties the set, so a handler is told once: after a close, the destructor
    // finds nobody left. A publisher that is opened again has no handlers until they are added
    // again.
    closing.swap(handlers_);
    for (const auto &[handler, parameter] : closing)
        handler->onPublisherClose(parameter);
}

uint32_t PublisherW6MQ::close()
{
    logInfo("close: close publisher.");
    if (mv_logger_t *line = logger())
        line->info("%s", "close: notify listeners publisher is closing.");
    // Handlers are told before the state check, so those added to a publisher that was never
    // opened also hear of the close. They are told while the state and scheme are still unchanged,
    // so a handler that asks for either sees the values from before the close.
    notifyClosing();
    if (state_ == MV_STATE_CLOSED) {
        logError("close: incorrect state. state is MV_STATE_CLOSED.");
        return MV_ERR_INCORRECTSTATE;
    }
    state_ = MV_STATE_CLOSED;
    logInfo("open: connection state changed to MV_STATE_CLOSED.");
    dropScheme();
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::getstate(uint32_t *state)
{
    *state = state_;
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::getscheme(const mv_scheme_desc_t **scheme)
{
    *scheme = scheme_.get();
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::getconn(mv_conn_t **conn)
{
    *conn = connection_;
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::msgalloc(uint32_t type, size_t size, mv_msg_data_t **msg)
{
    if (uint32_t code = records_.alloc(type, size, msg); code != MV_ERR_OK)
        return code;
    if (category_.empty())
        return MV_ERR_OK;
    // The guard owns the record until the category is set. On failure it frees the record, and the
    // caller's pointer is cleared so that it does not refer to freed memory.
    AllocatedRecord record(records_, *msg);
    if (uint32_t code = W6MsgSetFieldStr(trailerOf(record.get()).platformMessage, "W6_Category", category_.c_str());
        code != W6ERR_OK) {
        logPlatformFailure("msgalloc", "W6MsgSetFieldStr", code);
        *msg = nullptr;
        return MV_ERR_INTERNAL;
    }
    // Ownership passes to the caller, who gives the record back through msgfree.
    record.release();
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::msgnew(uint32_t key_kind, const void *key, mv_msg_data_t **msg)
{
    if (scheme_ == nullptr) {
        logError("msgnew: scheme desc is null.");
        return MV_ERR_UNSUPPORTED;
    }
    std::optional<size_t> index;
    switch (key_kind) {
    case MV_KEY_INDEX: {
        uint32_t wanted = 0;
        // The key is an untyped pointer to a 32-bit number. Copying the bytes works whatever the
        // alignment of the caller's variable.
        std::memcpy(&wanted, key, sizeof wanted);
        if (wanted >= catalog_.size()) {
            logError("msgnew: wrong index was input.");
            return MV_ERR_INVALIDARGUMENT;
        }
        index = wanted;
        break;
    }
    case MV_KEY_ID: {
        uint32_t wanted = 0;
        std::memcpy(&wanted, key, sizeof wanted);
        // Id 0 is never entered in the catalog, so asking for it fails here even if the scheme has
        // messages without an id.
        index = catalog_.indexOfId(wanted);
        if (!index) {
            logError("msgnew: wrong key was input.");
            return MV_ERR_INVALIDARGUMENT;
        }
        break;
    }
    case MV_KEY_NAME:
        index = catalog_.indexOfName(static_cast<const char *>(key));
        if (!index) {
            logError("msgnew: wrong key name was input.");
            return MV_ERR_INVALIDARGUMENT;
        }
        break;
    default:
        logError("msgnew: message desc is null.");
        return MV_ERR_INTERNAL;
    }
    const mv_message_desc_t *message = catalog_.byIndex(*index);
    // Going through msgalloc gives the record the configured category as well, and sizes its data
    // to the message so that the defaults copied below fit exactly.
    if (uint32_t code = msgalloc(MV_MSG_DATA, message->size, msg); code != MV_ERR_OK) {
        logFailure("msgnew", "msgalloc", code);
        return code;
    }
    if (message->defaults != nullptr)
        std::memcpy((*msg)->data, message->defaults, message->size);
    (*msg)->msg_id = static_cast<uint32_t>(message->id);
    (*msg)->msg_name = message->name;
    (*msg)->msg_index = *index;
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::msgfree(mv_msg_data_t *msg)
{
    return records_.free(msg);
}

// The stamp is written only where the whole time value lies inside the
// record's data: a record from msgalloc may be smaller than its message.
void PublisherW6MQ::stampUser(mv_msg_data_t *msg) const
{
    std::optional<uint32_t> offset = catalog_.stampOffset(msg->msg_id);
    // The offset is compared with the size before the subtraction, because both are unsigned:
    // offset 40 in a 32-byte record stops at the first test, where 32 - 40 would wrap to a huge
    // remainder and pass.
    if (!offset || msg->data == nullptr || *offset > msg->data_size || msg->data_size - *offset < kTimeDataSize)
        return;
    W6TimeGetCurrent(static_cast<unsigned char *>(msg->data) + *offset);
}

uint32_t PublisherW6MQ::setBody(mv_msg_data_t *msg)
{
    MessageTrailer &trailer = trailerOf(msg);
    const void *body = msg->data;
    size_t length = msg->data_size;
    // The binary format looks the message up by msg_id, not by msg_index, so a record from
    // msgalloc can be posted once the client has set its id. An id outside the scheme fails here.
    // The raw format needs no lookup and sends the data bytes as they are.
    if (binary_) {
        std::optional<size_t> index = catalog_.indexOfId(msg->msg_id);
        if (!index) {
            logError("msgnew: message scheme not found.");
            return MV_ERR_INTERNAL;
        }
        if (uint32_t code = records_.composer().compose(msg, catalog_.byIndex(*index)); code != MV_ERR_OK) {
            logFailure("post", "compose", code);
            return code;
        }
        body = trailer.body;
        length = trailer.bodyLength;
    }
    // The platform takes a 32-bit length. Without this check a body of 4294967296 bytes would be
    // narrowed to length 0 and sent as empty.
    if (length > std::numeric_limits<uint32_t>::max()) {
        logFailure("post", "W6MsgSetBody", MV_ERR_OVERFLOW);
        return MV_ERR_OVERFLOW;
    }
    if (uint32_t code = W6MsgSetBody(trailer.platformMessage, body, static_cast<uint32_t>(length)); code != W6ERR_OK) {
        logPlatformFailure("post", "W6MsgSetBody", code);
        return MV_ERR_INTERNAL;
    }
    return MV_ERR_OK;
}

uint32_t PublisherW6MQ::post(mv_msg_data_t *msg, uint32_t flags)
{
    if (state_ != MV_STATE_ACTIVE) {
        logError("post: wrong state, state != MV_STATE_ACTIVE.");
        return MV_ERR_INCORRECTSTATE;
    }
    if (msg->type != MV_MSG_DATA) {
        logError("post: msg type is unsupported.");
        return MV_ERR_UNSUPPORTED;
    }
    // The stamp goes into the record's data, so it must be written before setBody composes or
    // copies that data; later it would miss the message. The record is not released here, whether
    // the post succeeds or fails.
    stampUser(msg);
    if (uint32_t code = setBody(msg); code != MV_ERR_OK)
        return code;
    W6HMSG platformMessage = trailerOf(msg).platformMessage;
    if (uint32_t code = W6MsgSetFieldStr(platformMessage, "W6_To", serviceAddress_.c_str()); code != W6ERR_OK) {
        logPlatformFailure("post", "W6MsgSetFieldStr", code);
        return MV_ERR_INTERNAL;
    }
    // The message id travels in this field. handleReply reads the same field of a reply to find
    // its message in the scheme.
    if (uint32_t code = W6MsgSetFieldUINT32(platformMessage, "W6_Type", msg->msg_id); code != W6ERR_OK) {
        logPlatformFailure("post", "W6MsgSetFieldUINT32", code);
        return MV_ERR_INTERNAL;
    }
    return send(msg, flags);
}

uint32_t PublisherW6MQ::send(mv_msg_data_t *msg, uint32_t flags)
{
    W6HMSG platformMessage = trailerOf(msg).platformMessage;
    if (flags & MV_POST_WANT_REPLY) {
        // The context carries the serial number and the client's user_id, not a pointer to this
        // object. The user_id comes back in the reply record, which lets the client match a reply
        // to its request.
        void *context = ReplyRoutes::context(serial_, msg->user_id);
        if (uint32_t code = W6MQAsyncSendMsg(handle_, platformMessage, timeoutMs_, &MsgCallback, context);
            code != W6ERR_OK) {
            logPlatformFailure("post", "W6MQAsyncSendMsg", code);
            return MV_ERR_INTERNAL;
        }
        return MV_ERR_OK;
    }
    // A one-way post registers no callback, so the timeout setting plays no part and an error
    // after this call is not reported to the handlers.
    if (uint32_t code = W6MQPostMsg(handle_, platformMessage); code != W6ERR_OK) {
        logPlatformFailure("post", "W6MQPostMsg", code);
        return MV_ERR_INTERNAL;
    }
    return MV_ERR_OK;
}

void PublisherW6MQ::addHandler(IReplyListener *handler, void *parameter)
{
    // "%p" adds its own "0x" with glibc: the address is printed as plain hex.
    logInfo("addHandler: 0x%" PRIxPTR ".", reinterpret_cast<uintptr_t>(handler));
    handlers_.insert_or_assign(handler, parameter);
}

void PublisherW6MQ::removeHandler(IReplyListener *handler)
{
    logInfo("removeHandler: 0x%" PRIxPTR ".", reinterpret_cast<uintptr_t>(handler));
    // Erasing a handler that is not in the set does nothing, so a listener may still remove itself
    // after notifyClosing has emptied the set.
    handlers_.erase(handler);
}

void PublisherW6MQ::MsgCallback(W6HMSG reply, void *context)
{
    // Runs inside the platform's C callback: nothing may escape from here.
    try {
        // The serial number is looked up first, and a publisher that has left the routes yields
        // null, so the reply is dropped without touching the destroyed object.
        if (PublisherW6MQ *publisher = ReplyRoutes::find(ReplyRoutes::serialOf(context)))
            publisher->handleReply(reply, ReplyRoutes::userIdOf(context));
    } catch (...) {
    }
}

void PublisherW6MQ::handleReply(W6HMSG reply, uint32_t userId)
{
    // A publisher that was closed but not destroyed is still found by its serial number, so a
    // reply arriving after the close is stopped here.
    if (state_ != MV_STATE_ACTIVE) {
        logError("MsgCallback: incorrect state. state != MV_STATE_ACTIVE.");
        return;
    }
    // The record lives on this stack frame and starts zeroed. It is valid only while the handlers
    // run, so one that needs it later must copy it.
    ComposedRecord composed{};
    mv_msg_data_t &record = composed.head;
    record.user_id = userId;
    std::string_view category;
    const void *field = nullptr;
    uint32_t fieldSize = 0;
    if (uint32_t code = W6MsgGetBinaryField(reply, "W6_Category", &field, &fieldSize); code == W6ERR_OK) {
        category = std::string_view(static_cast<const char *>(field), fieldSize);
        // A text field may arrive with its closing zero counted in its size. The 10 bytes of
        // "W6_System" and its zero become 9 characters, which then compare equal to the constant.
        if (!category.empty() && category.back() == '\0')
            category.remove_suffix(1);
    } else if (code != kAbsentField) {
        // A missing category is normal and leaves the view empty, so the reply is treated as data.
        // Any other error drops the reply.
        logPlatformFailure("MsgCallback", "W6MsgGetFieldStr", code);
        return;
    }
    if (uint32_t code = W6MsgCopyFieldUINT32(reply, "W6_Type", &record.msg_id); code != W6ERR_OK) {
        logPlatformFailure("MsgCallback", "W6MsgCopyFieldUINT32", code);
        return;
    }
    composed.trailer.platformMessage = reply;
    if (category == kSystemCategory) {
        // Of the system messages only type 0 is passed on, as a time-out notice; the others are
        // dropped silently.
        if (record.msg_id != 0)
            return;
        // The notice's body tells a time-out from nobody serving.
        uint32_t cause = W6ERR_MQ_TIMEOUT;
        uint32_t causeSize = sizeof cause;
        // A body of the wrong size may have overwritten part of the value, so the cause is set
        // back to a plain time-out. A 2-byte body, for example, leaves causeSize at 2 and is not
        // used.
        if (W6MsgCopyBody(reply, &cause, &causeSize) != W6ERR_OK || causeSize != sizeof cause)
            cause = W6ERR_MQ_TIMEOUT;
        record.type = MV_MSG_MQ_TIMEOUT;
        record.data = &cause;
        record.data_size = sizeof cause;
        deliver(&record);
        return;
    }
    record.type = MV_MSG_DATA;
    record.msg_index = kUnknownIndex;
    // A type outside the scheme is still delivered, with the unknown index and a null name, so a
    // publisher without a scheme receives replies too.
    if (std::optional<size_t> index = catalog_.indexOfId(record.msg_id)) {
        record.msg_index = *index;
        record.msg_name = catalog_.byIndex(*index)->name;
    }
    const void *body = nullptr;
    uint32_t bodySize = 0;
    if (uint32_t code = W6MsgGetBody(reply, &body, &bodySize); code != W6ERR_OK) {
        logPlatformFailure("MsgCallback", "W6MsgGetBody", code);
        return;
    }
    // The data is not copied: the record points into the reply's own body. The cast only fits the
    // field's type; handlers receive a const record and must not write through it.
    record.data = const_cast<void *>(body);
    record.data_size = bodySize;
    deliver(&record);
}

// Walks the handlers by key, so that the walk survives a handler that
// leaves the set while it runs.
void PublisherW6MQ::deliver(const mv_msg_data_t *record)
{
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        IReplyListener *handler = it->first;
        handler->onReply(record, it->second);
        // The next handler is looked up by address, because the call may have erased the current
        // entry and made its iterator invalid. With handlers at 0x10, 0x20 and 0x30, if the first
        // removes itself and the second, the search above 0x10 finds 0x30.
        it = handlers_.upper_bound(handler);
    }
}

} // namespace morva
