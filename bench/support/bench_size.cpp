/*
 * Reads the environment afresh on each call and treats an empty variable like an unset one.
 */
#include "support/bench_size.h"

#include <cstdlib>

namespace morva::bench {

uint64_t envCount(const char *name, uint64_t fallback)
{
    // Text that does not start with a number gives 0, not the fallback.
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

bool smokeRun()
{
    const char *text = std::getenv("MORVA_BENCH_SMOKE");
    return text != nullptr && *text != '\0' && *text != '0';
}

} // namespace morva::bench
