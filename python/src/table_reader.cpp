/*
 * Collects a stream's records into one TableColumns per table and stops pumping at the first
 * online or close message, or on a failure. read() drives everything: it opens the listener, and
 * each pump() runs handle(), which appends records and sets the flags that read() examines
 * afterwards. The columns become Python objects only at the end, with the listener gone.
 */
#include "table_reader.h"

#include <chrono>

#include "library_error.h"

namespace morva::python {

TableReader::TableReader(std::shared_ptr<Session> session, const std::string &listenerUrl, const std::string &what)
    : what_(what), listener_(std::move(session), listenerUrl, &MessageSink::callback, this)
{
}

// A stream that opens again (a new life, a new scheme) starts its snapshot
// over: what was read before belongs to the old one.
void TableReader::startTables()
{
    layout_ = layoutOf(listener_.scheme());
    tables_.clear();
    if (layout_ == nullptr)
        return;
    tables_.reserve(layout_->tables.size());
    for (const TableLayout &table : layout_->tables)
        tables_.emplace_back(table);
}

void TableReader::handle(const mv_msg_t &msg)
{
    // Set for every message type, also the ignored ones, so any traffic restarts the idle time in
    // read().
    arrived_ = true;
    switch (msg.type) {
    case MV_MSG_OPEN:
        opened_ = true;
        startTables();
        break;
    case MV_MSG_REPLDATA: {
        const auto &record = reinterpret_cast<const mv_msg_repldata_t &>(msg);
        if (layout_ == nullptr)
            startTables();
        // A record for a table outside the layout is skipped and not counted; without a layout
        // tables_ is empty, so every record is skipped.
        if (record.msg_index < tables_.size() && record.data != nullptr) {
            tables_[record.msg_index].append(static_cast<const uint8_t *>(record.data), record.data_size,
                                             record.nulls, record.num_nulls);
            ++records_;
        }
        break;
    }
    case MV_MSG_REPL_ONLINE: online_ = true; break;
    case MV_MSG_CLOSE: closed_ = true; break;
    default: break;
    }
}

pybind11::list TableReader::read(const std::string &settings, uint32_t idleTimeoutMs)
{
    listener_.open(settings);
    Session &session = listener_.session();
    // Measures silence, not the whole read: with a 250 ms limit and empty pumps of 100 ms, the
    // third one, at about 300 ms, raises the failure.
    auto idleSince = std::chrono::steady_clock::now();
    while (!online_ && !closed_ && !failed()) {
        arrived_ = false;
        session.pump(100);
        auto now = std::chrono::steady_clock::now();
        if (arrived_)
            idleSince = now;
        else if (now - idleSince >= std::chrono::milliseconds(idleTimeoutMs))
            throw LibraryError(FailureKind::Timeout, MV_ERR_TIMEOUT,
                               what_ + ": nothing arrived within " + std::to_string(idleTimeoutMs) + " ms");
    }
    rethrowKept();
    if (closed_ && !opened_)
        throw LibraryError(FailureKind::NotFound, MV_ERR_OK,
                           what_ + " closed without a scheme: is there such a stream?");
    if (closed_)
        throw LibraryError(FailureKind::Closed, MV_ERR_OK, what_ + " closed before it was online");
    listener_.release();
    pybind11::list tables;
    for (TableColumns &table : tables_)
        tables.append(table.release());
    return tables;
}

} // namespace morva::python
