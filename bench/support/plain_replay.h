// The baseline of the replay benchmarks: a stream read with nothing but
// the client library's own ordered consumer.
#pragma once

#include <cstdint>

#include <nats/nats.h>

namespace morva::bench {

// Reads `stream` (subjects under `filter`) from its start until `wanted`
// messages arrived, touching each one's data.
void replayPlain(jsCtx *js, const char *stream, const char *filter, uint64_t wanted);

} // namespace morva::bench
