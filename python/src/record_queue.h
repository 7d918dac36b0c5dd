// A stream read record by record: the listener's callback copies each record
// and event into a queue (no Python there), and take() turns them into
// Python tuples on the caller's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "layout.h"
#include "message_sink.h"
#include "session.h"

namespace morva::python {

class RecordQueue : private MessageSink {
public:
    RecordQueue(std::shared_ptr<Session> session, const std::string &listenerUrl);

    void open(const std::string &settings);
    // Up to `most` items, waiting at most `timeoutMs` for the first.  It
    // pumps only while the queue is empty, so the queue never holds more
    // than one message of the router ahead of the reader: the library counts
    // a record as delivered when the callback took it, and the resume state
    // at close must not count records the reader never saw.
    //   ("record", table, rev, {field: value})
    //   ("event", name, {detail: value})
    // An empty list when nothing came in time or the stream is closed.
    pybind11::list take(size_t most, uint32_t timeoutMs);
    // Closes the listener, which hands out the resume state; the events of
    // closing stay in the queue.  Harmless when closed already.
    void close();
    // Closes and destroys the listener at once.
    void release();
    bool closed() const { return closed_; }
    // The resume state handed out at the last close, "" before one.
    const std::string &state() const { return state_; }
    // The stream's layout since its last open; null before.
    SharedLayout layout() const { return layout_; }

private:
    struct Item {
        uint32_t type = 0;
        size_t table = 0;
        int64_t revision = 0;
        uint32_t number = 0;
        std::vector<uint8_t> data;
        std::vector<uint8_t> nulls;
        SharedLayout layout;
    };

    void handle(const mv_msg_t &msg) override;
    pybind11::object itemObject(const Item &item) const;

    std::deque<Item> items_;
    SharedLayout layout_;
    std::string state_;
    bool closed_ = false;
    ListenerHandle listener_; // last: destroyed first, while the state above lives
};

} // namespace morva::python
