/*
 * Posts messages to a service one at a time and, if asked, waits for the answer. The constructor
 * pairs a publisher with a reply listener that refers to it by name. post() fills a record, gives
 * it a number and pumps the session; meanwhile handle() puts the answer with that number into
 * reply_. The two work together through awaited_ and reply_, and an exception kept from handle()
 * comes out of post().
 */
#include "poster.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "field_input.h"
#include "library_error.h"
#include "value_objects.h"

namespace morva::python {
namespace {

namespace py = pybind11;

// Publisher names are process-wide: each poster takes one of its own.
std::string uniquePublisherName()
{
    // Atomic, so two posters made at once still get different names; the first is python_post_1.
    static std::atomic<uint32_t> next{0};
    return "python_post_" + std::to_string(++next);
}

// A record of the publisher, freed with the object.
class Record {
public:
    Record(mv_publisher_t *publisher, const std::string &name) : publisher_(publisher)
    {
        // If this throws, the destructor does not run, so a record that was never made is not
        // freed.
        check(mv_pub_msgnew(publisher, MV_KEY_NAME, name.c_str(), &msg_), "new message " + name);
    }
    ~Record() { mv_pub_msgfree(publisher_, msg_); }
    // A copy would free the same record twice.
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    mv_msg_data_t &data() { return *msg_; }

private:
    mv_publisher_t *publisher_;
    mv_msg_data_t *msg_ = nullptr;
};

} // namespace

Poster::Poster(std::shared_ptr<Session> session, const std::string &service, uint32_t timeoutMs)
    : service_(service), timeoutMs_(timeoutMs)
{
    // A ';' begins the next parameter in the address built below, so the rest of such a name would
    // be read as one.
    if (service.find(';') != std::string::npos)
        throw LibraryError(FailureKind::BadValue, MV_ERR_INVALIDARGUMENT, "a service name holds no ';': " + service);
    std::string name = uniquePublisherName();
    publisher_ = std::make_unique<PublisherHandle>(
        session, "w6mq://" + service + ";name=" + name + ";timeout=" + std::to_string(timeoutMs));
    layout_ = layoutOf(publisher_->scheme());
    if (layout_ == nullptr)
        throw LibraryError(FailureKind::NotFound, MV_ERR_OK, "the service " + service + " has no scheme");
    // The listener comes last, when the layout is known to exist. Its ref is the publisher's name,
    // which ties the replies to this poster.
    replies_ = std::make_unique<ListenerHandle>(session, "w6mqreply://;ref=" + name, &MessageSink::callback, this);
    replies_->open("");
}

void Poster::handle(const mv_msg_t &msg)
{
    if (msg.type != MV_MSG_DATA && msg.type != MV_MSG_MQ_TIMEOUT)
        return;
    const auto &data = reinterpret_cast<const mv_msg_data_t &>(msg);
    // Zero means that no post is waiting, so even an answer numbered 0 is dropped then.
    if (awaited_ == 0 || data.user_id != awaited_)
        return; // a late answer to an earlier post
    Reply reply;
    reply.timedOut = msg.type == MV_MSG_MQ_TIMEOUT;
    reply.message = data.msg_name != nullptr ? data.msg_name : "";
    // The bytes are copied because post() reads them after the callback has returned.
    if (data.data != nullptr)
        reply.data.assign(static_cast<const uint8_t *>(data.data),
                          static_cast<const uint8_t *>(data.data) + data.data_size);
    reply_ = std::move(reply);
}

void Poster::fill(mv_msg_data_t &record, const TableLayout &message,
                  const std::vector<std::pair<std::string, std::string>> &fields) const
{
    for (const auto &[name, text] : fields) {
        const FieldLayout *field = nullptr;
        for (const FieldLayout &candidate : message.fields)
            if (candidate.name == name)
                field = &candidate;
        if (field == nullptr)
            throw LibraryError(FailureKind::NotFound, MV_ERR_OK, message.name + " of " + service_ + " has no field " + name);
        // The descriptor borrows its texts from the layout, which outlives the call; members not
        // set here are zero.
        mv_field_desc_t desc{};
        desc.name = field->name.c_str();
        desc.type = field->type.c_str();
        desc.size = field->size;
        desc.offset = field->offset;
        // The range is tested before anything is written: offset 16 and size 8 need a record of at
        // least 24 bytes. Widening the offset first keeps the sum from wrapping at 32 bits where
        // size_t is larger.
        if (static_cast<size_t>(field->offset) + field->size > record.data_size || !cli::writeFieldText(desc, record.data, text))
            throw LibraryError(FailureKind::BadValue, MV_ERR_OK,
                               name + "=" + text + ": not a value of the type " + field->type);
    }
}

py::object Poster::replyObject(const Reply &reply) const
{
    const TableLayout *table = tableNamed(*layout_, reply.message);
    // A message unknown to the scheme, or shorter than its table, is handed over as raw bytes
    // under "data", since its fields could not all be read.
    if (table == nullptr || reply.data.size() < table->size)
        return py::make_tuple(reply.message, py::dict(py::arg("data") = py::bytes(
                                                           reinterpret_cast<const char *>(reply.data.data()),
                                                           reply.data.size())));
    return py::make_tuple(reply.message, recordFields(*table, reply.data.data(), reply.data.size(), nullptr, 0));
}

py::object Poster::post(const std::string &message, const std::vector<std::pair<std::string, std::string>> &fields,
                        bool wantReply)
{
    mv_publisher_t *publisher = publisher_->handle();
    const TableLayout *desc = tableNamed(*layout_, message);
    if (desc == nullptr)
        throw LibraryError(FailureKind::NotFound, MV_ERR_OK,
                           "the scheme of " + service_ + " has no message " + message);
    Session &session = publisher_->session();
    // Made and filled before the waiting state changes; a bad field throws from here, frees the
    // record and posts nothing.
    Record record(publisher, message);
    fill(record.data(), *desc, fields);
    record.data().user_id = ++lastUserId_;
    // The number is set and the old reply cleared before posting, so that handle() can match an
    // answer from the first pump on.
    awaited_ = wantReply ? record.data().user_id : 0;
    reply_.reset();
    check(session.locked([&] { return mv_pub_post(publisher, &record.data(), wantReply ? MV_POST_WANT_REPLY : 0); }),
          "posting " + message + " to " + service_);
    if (!wantReply)
        return py::none();
    // A reply the library could not read never comes, nor does its
    // time-out: waiting ends a little after the time-out was due.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_) + std::chrono::seconds(2);
    // An exception kept from handle() ends the wait early. With a time-out of 5000 ms the loop
    // gives up after about 7 seconds.
    while (!reply_ && !failed() && std::chrono::steady_clock::now() < giveUp)
        session.pump(100);
    // Cleared before anything below can throw, so that a late answer is dropped.
    awaited_ = 0;
    rethrowKept();
    // The library's time-out message also fills reply_, which ends the loop; it is reported just
    // like silence.
    if (!reply_ || reply_->timedOut)
        throw LibraryError(FailureKind::Timeout, MV_ERR_TIMEOUT,
                           "no reply from " + service_ + " to " + message + " within " + std::to_string(timeoutMs_) +
                               " ms");
    return replyObject(*reply_);
}

} // namespace morva::python
