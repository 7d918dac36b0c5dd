// A plain libnats connection with the options the library's own connection
// uses for requests (every publish written at once instead of through the
// flusher thread, which delays it up to a millisecond), so that a round trip
// measures the clients, not a flush delay of one of them.
#pragma once

#include <string>

#include <nats/nats.h>

namespace morva::bench {

// The connection to `url`, or nullptr when it could not be opened.
natsConnection *connectAsap(const std::string &url);

} // namespace morva::bench
