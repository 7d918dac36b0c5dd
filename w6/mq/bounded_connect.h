// A first connect that keeps to its time-out.  The client library's own
// time-out does not cover every step: against a server that sends its INFO
// and then never answers, natsConnection_Connect blocks in a read for as
// long as the socket stays open.
#pragma once

#include <cstdint>

#include <nats/nats.h>

namespace w6::mq {

// Runs natsConnection_Connect(out, options) on a thread of its own and waits
// at most `waitMs` for it.  Takes `options` (destroyed once the attempt is
// over) and the callbacks' closure `ref`, freed with `release` unless a
// connection came up (whose closed callback then frees it).  A connect that
// does not end in time gives NATS_TIMEOUT; its thread is left to finish and
// throws away whatever it gets.
natsStatus connectWithin(natsConnection **out, natsOptions *options, void *ref, void (*release)(void *),
                         uint32_t waitMs);

} // namespace w6::mq
