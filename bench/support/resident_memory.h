// The process's resident memory, for the benchmarks that check that it stays
// flat while records flow.
#pragma once

namespace morva::bench {

// Resident set size in MiB, from /proc/self/statm (0 when unreadable).
double residentMegabytes();

} // namespace morva::bench
