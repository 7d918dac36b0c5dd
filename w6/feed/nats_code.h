// The platform code for a libnats status, for the feed's writers.
#pragma once

#include <cstdint>

#include <nats/nats.h>

namespace w6::feed {

uint32_t codeOf(natsStatus s);

} // namespace w6::feed
