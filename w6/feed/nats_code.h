// The platform code for a libnats status, for the feed's writers.
#pragma once

#include <cstdint>

#include <nats/nats.h>

namespace w6::feed {

// W6ERR_REPL_STREAM_UNAVAILABLE when nobody answers for the stream (no
// leader reachable, the cluster electing one, the stream offline).
uint32_t codeOf(natsStatus s, jsErrCode jerr = static_cast<jsErrCode>(0));

} // namespace w6::feed
