// What a listener of the package hands its messages to.  The library calls
// callback() on the thread that pumps, inside a library call; handle() must
// not touch Python, and whatever it throws is kept, never let into the
// library, and thrown again by the reader after the call.
#pragma once

#include <cstdint>
#include <exception>

#include <morva.h>

namespace morva::python {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // The mv_callback_t of every listener of the package; `self` is the sink.
    static uint32_t callback(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *self);

protected:
    virtual void handle(const mv_msg_t &msg) = 0;
    bool failed() const { return error_ != nullptr; }
    // Throws what handle() threw, once.
    void rethrowKept();

private:
    std::exception_ptr error_;
};

} // namespace morva::python
