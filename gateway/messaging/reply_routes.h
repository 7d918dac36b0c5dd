// Routes the platform's reply callbacks back to the publisher that posted.
//
// The platform calls back once per send that expects a reply, possibly
// after the publisher was destroyed, or never at all when the connection is
// freed first.  So the context handed to the platform is no pointer and
// owns nothing: it packs the publisher's serial number and the posted
// user_id into one word.  A publisher enters itself here under a fresh
// serial when it is made and leaves when it is destroyed; a callback whose
// serial is no longer entered finds nothing and is dropped.  Nothing is
// allocated per send, so a callback that never comes leaks nothing.
//
// Lock rule: the table has its own lock, since publishers of different
// connections may be made and destroyed on different threads.  The
// publisher found is used without the lock: it belongs to the pumping
// thread that runs the callback, the only thread that may destroy it.
#pragma once

#include <cstdint>

namespace morva {

class PublisherW6MQ;

class ReplyRoutes {
public:
    // Enters a publisher; returns its serial (never 0).
    static uint32_t enter(PublisherW6MQ *publisher);
    static void leave(uint32_t serial);
    // The publisher entered under `serial`, or null.
    static PublisherW6MQ *find(uint32_t serial);

    // The platform context of a send of `userId` by publisher `serial`.
    static void *context(uint32_t serial, uint32_t userId);
    static uint32_t serialOf(void *context);
    static uint32_t userIdOf(void *context);
};

} // namespace morva
