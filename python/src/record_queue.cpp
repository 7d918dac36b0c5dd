/*
 * Bridges the library's callback and Python readers in two phases. While take() pumps the session,
 * handle() runs with the GIL released and stores plain C++ copies in items_; once the pump has
 * returned, itemObject() builds the tuples with the GIL held. A queued item keeps the layout it
 * was received under, so it can still be decoded after the stream opens again with another scheme.
 * The resume state bypasses the queue and is read through state().
 */
#include "record_queue.h"

#include <chrono>
#include <cstring>

#include "library_error.h"
#include "value_objects.h"

namespace morva::python {
namespace {

namespace py = pybind11;

// Copies with memcpy because a payload need not be aligned for T. A payload too short for the
// value gives 0: an int64_t at offset 8 needs 16 bytes, so 12 bytes yield 0.
template <typename T>
T numberAt(const mv_msg_t &msg, size_t offset)
{
    T value{};
    if (msg.data != nullptr && msg.data_size >= offset + sizeof value)
        std::memcpy(&value, static_cast<const uint8_t *>(msg.data) + offset, sizeof value);
    return value;
}

} // namespace

RecordQueue::RecordQueue(std::shared_ptr<Session> session, const std::string &listenerUrl)
    : listener_(std::move(session), listenerUrl, &MessageSink::callback, this)
{
}

// Runs inside a locked() call, without the GIL and with the session's mutex held, so nothing here
// may touch Python or call locked() again.
void RecordQueue::handle(const mv_msg_t &msg)
{
    Item item;
    item.type = msg.type;
    switch (msg.type) {
    case MV_MSG_OPEN:
        closed_ = false;
        layout_ = layoutOf(listener_.scheme());
        break;
    case MV_MSG_REPLDATA: {
        const auto &record = reinterpret_cast<const mv_msg_repldata_t &>(msg);
        if (layout_ == nullptr)
            layout_ = layoutOf(listener_.scheme());
        // itemObject() indexes the tables of a record unchecked, so a record without data, layout
        // or a known table must not get past here.
        if (record.data == nullptr || layout_ == nullptr || record.msg_index >= layout_->tables.size())
            return;
        const auto *data = static_cast<const uint8_t *>(record.data);
        item.data.assign(data, data + record.data_size);
        if (record.nulls != nullptr)
            item.nulls.assign(record.nulls, record.nulls + record.num_nulls);
        item.table = record.msg_index;
        item.revision = record.rev;
        break;
    }
    case MV_MSG_REPL_ONLINE: break;
    case MV_MSG_REPL_LIFENUM: item.number = numberAt<uint32_t>(msg, 0); break;
    case MV_MSG_REPL_CLEARDELETED:
        item.table = numberAt<uint32_t>(msg, 0);
        item.revision = numberAt<int64_t>(msg, 8);
        break;
    case MV_MSG_REPL_STATE:
        if (msg.data != nullptr)
            state_.assign(static_cast<const char *>(msg.data), strnlen(static_cast<const char *>(msg.data),
                                                                       msg.data_size));
        return;
    case MV_MSG_CLOSE:
        closed_ = true;
        item.number = msg.data_size >= sizeof(uint32_t) ? numberAt<uint32_t>(msg, 0) : 0;
        item.revision = msg.data_size >= sizeof(uint32_t) ? 1 : 0; // whether a reason came
        break;
    default: return;
    }
    item.layout = layout_;
    items_.push_back(std::move(item));
}

py::object RecordQueue::itemObject(const Item &item) const
{
    py::dict details;
    switch (item.type) {
    case MV_MSG_REPLDATA: {
        const TableLayout &table = item.layout->tables[item.table];
        return py::make_tuple("record", table.name, item.revision,
                              recordFields(table, item.data.data(), item.data.size(),
                                           item.nulls.empty() ? nullptr : item.nulls.data(), item.nulls.size()));
    }
    case MV_MSG_OPEN: return py::make_tuple("event", "open", details);
    case MV_MSG_REPL_ONLINE: return py::make_tuple("event", "online", details);
    case MV_MSG_REPL_LIFENUM:
        details["lifenum"] = item.number;
        return py::make_tuple("event", "lifenum", details);
    case MV_MSG_REPL_CLEARDELETED:
        // Unlike a record, this event is queued without a check of its table, so an unknown one is
        // reported as None.
        details["table"] = item.layout != nullptr && item.table < item.layout->tables.size()
                               ? py::object(py::str(item.layout->tables[item.table].name))
                               : py::object(py::none());
        details["rev"] = item.revision;
        return py::make_tuple("event", "clear-deleted", details);
    default:
        if (item.revision != 0)
            details["reason"] = item.number;
        return py::make_tuple("event", "close", details);
    }
}

void RecordQueue::open(const std::string &settings)
{
    state_.clear();
    listener_.open(settings);
}

py::list RecordQueue::take(size_t most, uint32_t timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (items_.empty() && !closed_ && listener_.alive() && !failed()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // Waits in slices of at most 100 ms, since pump() looks for Python signals after each one:
        // a 250 ms wait becomes about 100, 100 and 50.
        listener_.session().pump(static_cast<uint32_t>(std::min<int64_t>(left.count(), 100)));
    }
    rethrowKept();
    py::list taken;
    while (!items_.empty() && static_cast<size_t>(py::len(taken)) < most) {
        taken.append(itemObject(items_.front()));
        // Popped only after the conversion, so an item whose conversion throws stays at the front.
        items_.pop_front();
    }
    return taken;
}

void RecordQueue::close()
{
    listener_.close();
}

// alive() is false afterwards, so a later take() does not wait and hands out only what is already
// queued.
void RecordQueue::release()
{
    listener_.release();
}

} // namespace morva::python
