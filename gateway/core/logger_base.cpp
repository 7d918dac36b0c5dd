/*
 * Generates the logger's level operations from one macro; each passes its fixed level to the write
 * of the derived class and returns its result.
 */
#include "core/logger_base.h"

namespace morva {

// For trace this defines trace and, by pasting, traceV. The variadic form keeps the result in code
// because va_end must run after write and before the return. The V form leaves va_end to its
// caller, who must not read the list again after the call, since write may have consumed it.
#define MORVA_LOGGER_LEVEL(name, level)                                                            \
    uint32_t LoggerBase::name(const char *fmt, ...)                                                \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, fmt);                                                                       \
        uint32_t code = write(level, fmt, args);                                                   \
        va_end(args);                                                                              \
        return code;                                                                               \
    }                                                                                              \
    uint32_t LoggerBase::name##V(const char *fmt, va_list args)                                    \
    {                                                                                              \
        return write(level, fmt, args);                                                            \
    }

MORVA_LOGGER_LEVEL(trace, MV_LOG_TRACE)
MORVA_LOGGER_LEVEL(debug, MV_LOG_DEBUG)
MORVA_LOGGER_LEVEL(info, MV_LOG_INFO)
MORVA_LOGGER_LEVEL(notice, MV_LOG_NOTICE)
MORVA_LOGGER_LEVEL(warn, MV_LOG_WARN)
MORVA_LOGGER_LEVEL(error, MV_LOG_ERROR)
MORVA_LOGGER_LEVEL(crit, MV_LOG_CRIT)

#undef MORVA_LOGGER_LEVEL

} // namespace morva
