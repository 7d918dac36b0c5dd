// Log levels: their names and the platform severities they map to.
#pragma once

#include <cstdint>

namespace morva {

// True for MV_LOG_TRACE..MV_LOG_CRIT.
bool isLogLevel(int32_t level);
// "TRACE" ... "CRIT"; the level must be valid.
const char *logLevelName(int32_t level);
// Platform severity: TRACE, DEBUG, INFO 0; NOTICE, WARN 1; ERROR 2; CRIT 3.
int platformSeverity(int32_t level);

} // namespace morva
