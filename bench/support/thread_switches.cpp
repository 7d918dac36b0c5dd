/*
 * Gives a running total, so a phase is measured by the difference of two calls; a failed read
 * gives 0.
 */
#include "support/thread_switches.h"

#include <sys/resource.h>

namespace morva::bench {

uint64_t contextSwitches()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<uint64_t>(usage.ru_nvcsw) + static_cast<uint64_t>(usage.ru_nivcsw);
}

} // namespace morva::bench
