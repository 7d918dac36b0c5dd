// mv_log_*: the client's messages through the user logger.
#include <cstdarg>

#include "api/api_calls.h"

using namespace morva;

namespace {

using LevelWrite = uint32_t (mv_logger_t::*)(const char *, va_list);

// Uses up args but does not end it: the function that called va_start must also call va_end.
uint32_t logUser(LevelWrite write, const char *format, va_list args)
{
    if (format == nullptr)
        return MV_ERR_INVALIDARGUMENT;
    Environment *environment = Environment::current();
    if (environment == nullptr)
        return MV_ERR_INCORRECTSTATE;
    mv_logger_t *logger = environment->userLogger();
    // An open environment without a user logger gives MV_ERR_INVALIDARGUMENT, unlike the missing
    // environment above.
    if (logger == nullptr)
        return MV_ERR_INVALIDARGUMENT;
    // Whatever code the logger fails with, the client sees only MV_ERR_INTERNAL.
    return (logger->*write)(format, args) != MV_ERR_OK ? MV_ERR_INTERNAL : MV_ERR_OK;
}

// The text goes through "%s", so it is never read as a format.
uint32_t logUserText(LevelWrite write, const char *text, ...)
{
    va_list args;
    // The macro below passes the text twice: the named parameter anchors va_start and is tested
    // for null, and the second copy is the argument "%s" reads. For "50%" the format is "%s" and
    // the output "50%".
    va_start(args, text);
    uint32_t code = text == nullptr ? MV_ERR_INVALIDARGUMENT : logUser(write, "%s", args);
    va_end(args);
    return code;
}

} // namespace

extern "C" {

// The level name is pasted into both function names and the logger method, so debug gives
// mv_log_debug, mv_log_debugstr and debugV. In the first function va_start and va_end stay outside
// the lambda, which has no variadic arguments of its own; as guarded lets no exception out, va_end
// is still reached when the logger throws.
#define MORVA_LOG_FUNCTIONS(level)                                                                 \
    MV_API uint32_t mv_log_##level(const char *format, ...)                                        \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        uint32_t code = api::guarded([&] { return logUser(&mv_logger_t::level##V, format, args); }); \
        va_end(args);                                                                              \
        return code;                                                                               \
    }                                                                                              \
    MV_API uint32_t mv_log_##level##str(const char *text)                                          \
    {                                                                                              \
        return api::guarded([&] { return logUserText(&mv_logger_t::level##V, text, text); });      \
    }

MORVA_LOG_FUNCTIONS(debug)
MORVA_LOG_FUNCTIONS(info)
MORVA_LOG_FUNCTIONS(error)

#undef MORVA_LOG_FUNCTIONS

} // extern "C"
