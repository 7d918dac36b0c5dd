// How a connection notices a router that stopped answering.  A router that
// dies closes its sockets and is noticed at once; one that hangs, or a link
// cut somewhere on the way, still holds the socket open.  Pings find those:
// the link counts as lost once a few go unanswered, libnats then moves to
// the next server of the list, and every datastream is told.
#pragma once

#include <nats/nats.h>

namespace w6::mq {

// A ping every second; the fourth unanswered one ends the link, so a hung
// router is noticed 3 to 4 s after its last answer, which still leaves the
// pump the time to tell every reader within 5 s.  Slower would keep readers
// on a dead node; faster would drop links on a router that only paused for
// two or three seconds under load, and with them every reader's replay.
constexpr int64_t kPingIntervalMs = 1000;
constexpr int kMaxPingsOut = 3;

natsStatus watchLink(natsOptions *options);

} // namespace w6::mq
