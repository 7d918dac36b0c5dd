// The connection's part of the test controls (testing.h); the installed
// library has none.
#ifndef W6_NO_FAULT_INJECTION

#include "mq/connection.h"
#include "testing.h"

extern "C" W6_API uint32_t w6test_queued_replies(W6HCONN conn)
{
    if (conn == nullptr || !conn->alive() || !conn->core())
        return 0;
    return static_cast<uint32_t>(conn->core()->queue().queuedReplies());
}

#endif
