// How often the process's threads gave up or lost the processor: each
// hand-over from one thread to another costs a sleep and a wake-up, which
// is what separates two clients that do the same work per message.
#pragma once

#include <cstdint>

namespace morva::bench {

// Voluntary and involuntary context switches of every thread of this
// process so far (not of its child processes).
uint64_t contextSwitches();

} // namespace morva::bench
