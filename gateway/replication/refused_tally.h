// What a listener's datastreams refused of their streams: how many
// messages, and the first one's reason.
#pragma once

#include <cstdint>
#include <string>

#include "w6repl.h"

namespace morva {

struct RefusedTally {
    uint64_t count = 0;
    std::string first; // "message 120: ...", empty while nothing was refused

    // Adds what `stream` refused since it was opened (nothing when the
    // platform cannot tell).
    void add(W6HDATASTREAM stream);
    void add(const RefusedTally &other);
    // "3 messages of the stream refused, the first: message 120: ...".
    std::string report() const;
};

} // namespace morva
