// Reads a stream or an order book until it is online, into the columns of
// its tables: what conn.snapshot() and conn.book() turn into DataFrames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "column_set.h"
#include "layout.h"
#include "message_sink.h"
#include "session.h"

namespace morva::python {

class TableReader : private MessageSink {
public:
    // `listenerUrl` is a "w6repl://" or "w6ordbook://" URL; `what` names the
    // stream in messages.
    TableReader(std::shared_ptr<Session> session, const std::string &listenerUrl, const std::string &what);

    // Opens with `settings` and reads until the stream is online.  Raises a
    // Timeout failure when nothing arrives for `idleTimeoutMs`, NotFound when
    // the stream closes before it reported a scheme, Closed when it closes
    // later.  Returns [TableColumns::release() ...] in the scheme's order.
    pybind11::list read(const std::string &settings, uint32_t idleTimeoutMs);

    // Records read, for the benchmark.
    uint64_t records() const { return records_; }

private:
    void handle(const mv_msg_t &msg) override;
    void startTables();

    std::string what_;
    SharedLayout layout_;
    std::vector<TableColumns> tables_;
    uint64_t records_ = 0;
    bool arrived_ = false; // something came since the last look
    bool opened_ = false;
    bool online_ = false;
    bool closed_ = false;
    ListenerHandle listener_; // last: destroyed first, while the state above lives
};

} // namespace morva::python
