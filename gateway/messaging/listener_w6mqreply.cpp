/*
 * Passes the replies of one publisher, found by name in the registry, on to a client callback.
 * init checks the environment and the URL, open looks the publisher up and registers the nested
 * handler, and close takes it out again. A reply enters through that handler, which casts its
 * parameter back to the listener; binary data replies are then parsed by the publisher's message
 * description, and everything else is delivered as it came. The publisher pointer is set only
 * while both sides are open, so code that uses it tests it for null.
 */
#include "listener_w6mqreply.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "core/environment.h"
#include "core/object_url.h"
#include "core/settings.h"
#include "connection/library_connection.h"
#include "publisher_w6mq.h"
#include "w6bin_format_parser.h"

namespace morva {
namespace {

// A data reply with this index is handed over unparsed instead of being looked up in the
// publisher.
constexpr size_t kUnknownIndex = std::numeric_limits<size_t>::max();
// Replies up to this data size need no allocation.
constexpr size_t kLocalReplySize = 512;

} // namespace

ListenerW6MQReply::ListenerW6MQReply() : MorvaObj("morva.listener", static_cast<mv_listener_t *>(this)) {}

ListenerW6MQReply::~ListenerW6MQReply()
{
    // Deleted without done: its publisher must not keep calling it.
    if (publisher_ != nullptr)
        publisher_->removeHandler(&replyListener_);
}

uint32_t ListenerW6MQReply::init(mv_conn_t *conn, const char *url, mv_callback_t cb, void *user_data)
{
    Environment *environment = Environment::current();
    if (environment == nullptr || !environment->mqStarted() || !environment->replStarted()) {
        logError("init: zenda Mq, ReplClient not initialized.");
        return MV_ERR_INVALIDARGUMENT;
    }
    if (W6Connection *connection = nullptr; !takeInitConnection(*this, conn, false, connection))
        return MV_ERR_UNSUPPORTED;
    ObjectUrl parsed;
    const InitUrlRule rule{"w6mqreply", nullptr, "init: unsupported proto was input."};
    if (uint32_t code = parseInitUrl(url, rule, parsed); code != MV_ERR_OK)
        return code;
    connection_ = conn;
    ref_ = parsed.param("ref");
    if (ref_.empty()) {
        logError("init: ref is empty.");
        return MV_ERR_INVALIDARGUMENT;
    }
    // Any format other than the binary one delivers bodies as received.
    binary_ = settingOr(parsed.settings, "format", "w6binfmt") == "w6binfmt";
    // Without the binary format the parser stays null; onReply then never takes the path that uses
    // it.
    if (binary_)
        parser_ = std::make_unique<W6BinFormatParser>();
    callback_ = cb;
    userData_ = user_data;
    return MV_ERR_OK;
}

uint32_t ListenerW6MQReply::done()
{
    logInfo("done: done listener.");
    // A client that closed before destroying, as it should, is not told
    // off for it.
    if (state_ != MV_STATE_CLOSED)
        close();
    // The parser goes after close has removed the handler, so no reply that needs it can still
    // arrive.
    parser_.reset();
    return MV_ERR_OK;
}

uint32_t ListenerW6MQReply::open(const char *)
{
    if (state_ != MV_STATE_CLOSED) {
        logError("open: incorrect state. state is MV_STATE_CLOSED.");
        return MV_ERR_INCORRECTSTATE;
    }
    Environment *environment = Environment::current();
    mv_publisher_t *found = environment != nullptr ? environment->registry().getPublisher(ref_) : nullptr;
    if (found == nullptr) {
        logError("open: publisher not found by ref %s.", ref_.c_str());
        return MV_ERR_INVALIDARGUMENT;
    }
    // The registry holds publishers by their general type, and only this kind has the handler set
    // and message lookup used here.
    auto *publisher = dynamic_cast<PublisherW6MQ *>(found);
    if (publisher == nullptr) {
        logError("open: wrong publisher format, publisher is not PublisherW6MQ: %s.", ref_.c_str());
        return MV_ERR_INVALIDARGUMENT;
    }
    // The second argument comes back as the parameter of each handler call, where it is cast to
    // this class.
    publisher->addHandler(&replyListener_, this);
    publisher_ = publisher;
    state_ = MV_STATE_ACTIVE;
    logInfo("open: connection state changed to MV_STATE_ACTIVE.");
    notify(MV_MSG_OPEN, "open");
    return MV_ERR_OK;
}

uint32_t ListenerW6MQReply::close()
{
    if (state_ == MV_STATE_CLOSED) {
        logError("close: incorrect state. listener state is MV_STATE_CLOSED.");
        return MV_ERR_INCORRECTSTATE;
    }
    // The notice goes out before anything is undone: the state is still active and getscheme still
    // works inside the callback.
    notify(MV_MSG_CLOSE, "close");
    // Null here means that the publisher closed first and has already dropped the handler.
    if (publisher_ != nullptr) {
        publisher_->removeHandler(&replyListener_);
        publisher_ = nullptr;
    }
    logInfo("close: connection state changed to MV_STATE_CLOSED.");
    state_ = MV_STATE_CLOSED;
    return MV_ERR_OK;
}

uint32_t ListenerW6MQReply::getstate(uint32_t *state)
{
    *state = state_;
    return MV_ERR_OK;
}

uint32_t ListenerW6MQReply::getscheme(const mv_scheme_desc_t **scheme)
{
    // Before open, after close and once the publisher has closed there is no scheme to ask for.
    if (publisher_ == nullptr) {
        logError("getScheme: publisher wasn't defined.");
        return MV_ERR_INCORRECTSTATE;
    }
    return publisher_->getscheme(scheme);
}

uint32_t ListenerW6MQReply::getconn(mv_conn_t **conn)
{
    *conn = connection_;
    return MV_ERR_OK;
}

void ListenerW6MQReply::notify(uint32_t type, const char *operation)
{
    mv_msg_t notice{type, 0, nullptr};
    uint32_t result = deliver(&notice);
    if (result != 0)
        logInfo("%s: user callback result is %d.", operation, static_cast<int>(result));
}

uint32_t ListenerW6MQReply::deliver(const mv_msg_t *msg)
{
    return callback_(connection_, this, msg, userData_);
}

uint32_t ListenerW6MQReply::onReply(const mv_msg_data_t *record)
{
    if (record->type != MV_MSG_DATA || !binary_)
        return deliver(reinterpret_cast<const mv_msg_t *>(record));
    if (record->msg_index == kUnknownIndex) {
        logError("onReply: message invalid index.");
        return deliver(reinterpret_cast<const mv_msg_t *>(record));
    }
    return deliverParsed(record);
}

// The reply body is a peer's: the parser reads only inside it and writes
// only inside a data area of the message's own size.
uint32_t ListenerW6MQReply::deliverParsed(const mv_msg_data_t *record)
{
    const mv_message_desc_t *message = publisher_ != nullptr ? publisher_->message(record->msg_index) : nullptr;
    // The copy keeps the other fields of the reply; only the data pointer and size are replaced,
    // so the publisher's record stays untouched.
    mv_msg_data_t parsed = *record;
    // A reply of common size is parsed into the stack; a callback that
    // pumps again from inside gets its own area either way.
    size_t size = message != nullptr ? message->size : 0;
    // Aligned for any field type, because the client reads the parsed bytes as a structure.
    alignas(std::max_align_t) unsigned char local[kLocalReplySize];
    std::vector<unsigned char> large;
    unsigned char *data = local;
    // 512 bytes still fit the local area and 513 go to the vector. Both areas start zeroed, so
    // fields the parser does not fill read as zero.
    if (size > sizeof local) {
        large.resize(size);
        data = large.data();
    } else {
        std::memset(local, 0, size);
    }
    parsed.data = size == 0 ? nullptr : data;
    parsed.data_size = size;
    // The parser takes a 32-bit length. A larger size is cut to the maximum, since a plain cast
    // would wrap: 4294967297 would become 1.
    uint32_t length = record->data_size > std::numeric_limits<uint32_t>::max()
                          ? std::numeric_limits<uint32_t>::max()
                          : static_cast<uint32_t>(record->data_size);
    if (message == nullptr || parser_->parse(record->data, length, &parsed, message) != MV_ERR_OK) {
        // The client hears nothing of a reply that has no description or does not parse; it is
        // logged and dropped.
        logError("onReply: message parsing error.");
        return MV_ERR_OK;
    }
    return deliver(reinterpret_cast<const mv_msg_t *>(&parsed));
}

uint32_t ListenerW6MQReply::ReplyListener::onReply(const mv_msg_data_t *record, void *parameter)
{
    return static_cast<ListenerW6MQReply *>(parameter)->onReply(record);
}

void ListenerW6MQReply::ReplyListener::onPublisherClose(void *parameter)
{
    // Only the pointer is cleared and the state stays active, so the client still has to close,
    // which sends the CLOSE notice and skips the removal.
    static_cast<ListenerW6MQReply *>(parameter)->publisher_ = nullptr;
}

} // namespace morva
