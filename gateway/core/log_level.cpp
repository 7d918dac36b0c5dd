/*
 * Looks up names and severities in one table indexed by the level itself, so entries must follow
 * the levels' numeric order; the lookups check no bounds, so callers must pass a level that
 * isLogLevel accepts.
 */
#include "core/log_level.h"

#include "morva.h"

namespace morva {
namespace {

struct LevelInfo {
    const char *name;
    int severity;
};

constexpr LevelInfo kLevels[] = {
    {"TRACE", 0}, {"DEBUG", 0}, {"INFO", 0}, {"NOTICE", 1}, {"WARN", 1}, {"ERROR", 2}, {"CRIT", 3},
};

static_assert(sizeof kLevels / sizeof kLevels[0] == MV_LOG_CRIT + 1, "one entry per level");

} // namespace

bool isLogLevel(int32_t level)
{
    return level >= MV_LOG_TRACE && level <= MV_LOG_CRIT;
}

const char *logLevelName(int32_t level)
{
    return kLevels[level].name;
}

int platformSeverity(int32_t level)
{
    return kLevels[level].severity;
}

} // namespace morva
