// Freeing a subscription of the client library we build on.
//
// Its read loop looks a subscription up by id and then uses it without
// holding a reference, so freeing one while the read loop may still hand it
// a message is a use-after-free inside the library.  These free a
// subscription only once the read loop can no longer reach it.
#pragma once

#include <cstdint>

#include <nats/nats.h>

namespace w6::mq {

// Unsubscribes `sub`, then waits for one round trip through the server: the
// read loop handles its answer only after everything it read before.  True
// when `sub` may be freed now (also when the connection is closed, as its
// read loop has ended); false when the round trip failed, and `sub` may be
// freed only once the connection was closed.
bool unsubscribeForRelease(natsConnection *nc, natsSubscription *sub, int64_t timeoutMs);

// Drains `sub` (its callback first handles what was delivered already) and
// frees it, for owners whose callback uses the owner.  A drain that does not
// end within `timeoutMs` leaves `sub` alive rather than freed under the read
// loop.
void drainAndRelease(natsSubscription *sub, int64_t timeoutMs);

} // namespace w6::mq
