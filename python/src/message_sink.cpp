/*
 * Stops whatever handle() throws at the library's boundary. A later exception replaces an earlier
 * one, and rethrowKept() clears it before throwing.
 */
#include "message_sink.h"

#include <utility>

namespace morva::python {

uint32_t MessageSink::callback(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *self)
{
    auto *sink = static_cast<MessageSink *>(self);
    try {
        sink->handle(*msg);
    } catch (...) {
        sink->error_ = std::current_exception();
    }
    return 0;
}

void MessageSink::rethrowKept()
{
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

} // namespace morva::python
