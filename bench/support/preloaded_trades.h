// The demo feed's trades stream filled with `wanted` orders before a replay
// benchmark reads it.
#pragma once

#include <cstdint>

#include <nats/nats.h>

namespace morva::bench {

// Sets the demo market up on `nc`, preloads `wanted` orders and answers in
// `messages` how many messages the stream holds (its scheme's included).
// False when any step fails.
bool preloadTrades(natsConnection *nc, jsCtx *js, uint64_t wanted, uint64_t &messages);

} // namespace morva::bench
