// The logger functions.
#include <cstdarg>

#include "api/api_calls.h"
#include "core/log_level.h"

using namespace morva;

namespace {

// The logger's own answer does not change the result: the message was
// handed over.
uint32_t logAtLevel(mv_logger_t *logger, int32_t level, const char *format, va_list args)
{
    // The level is tested before the switch because default would otherwise send a stray value
    // such as 42 to critV. A refused call leaves args unread.
    if (logger == nullptr || format == nullptr || !isLogLevel(level))
        return MV_ERR_INVALIDARGUMENT;
    // One branch at most reads args. Its position is indeterminate afterwards, so handing the same
    // list to a second logger call would need a va_copy made beforehand.
    switch (level) {
    case MV_LOG_TRACE: logger->traceV(format, args); break;
    case MV_LOG_DEBUG: logger->debugV(format, args); break;
    case MV_LOG_INFO: logger->infoV(format, args); break;
    case MV_LOG_NOTICE: logger->noticeV(format, args); break;
    case MV_LOG_WARN: logger->warnV(format, args); break;
    case MV_LOG_ERROR: logger->errorV(format, args); break;
    default: logger->critV(format, args); break;
    }
    return MV_ERR_OK;
}

} // namespace

extern "C" {

MV_API uint32_t mv_logger_get(const char *category, mv_logger_t **logger)
{
    return api::guarded([&] {
        if (category == nullptr || logger == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        Environment *environment = Environment::current();
        if (environment == nullptr)
            return MV_ERR_INCORRECTSTATE;
        *logger = environment->registry().getLogger(category);
        // A null from the registry has already been stored in *logger here, while the two earlier
        // returns leave the caller's pointer as it was.
        return *logger != nullptr ? MV_ERR_OK : MV_ERR_INVALIDARGUMENT;
    });
}

// References that remain, and a logger that is not registered (left alone),
// are not failures of the call.
MV_API uint32_t mv_logger_destroy(mv_logger_t *logger)
{
    return api::guarded([&] {
        if (logger == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        Environment *environment = Environment::current();
        if (environment == nullptr)
            return MV_ERR_INCORRECTSTATE;
        environment->releaseLogger(logger);
        return MV_ERR_OK;
    });
}

MV_API uint32_t mv_logger_setuserlogger(mv_logger_t *logger)
{
    return api::guarded([&] {
        Environment *environment = Environment::current();
        if (environment == nullptr)
            return MV_ERR_INCORRECTSTATE;
        // Null is passed on instead of refused, since it is the way to leave the mv_log_ functions
        // without a logger.
        environment->setUserLogger(logger);
        return MV_ERR_OK;
    });
}

MV_API uint32_t mv_logger_msg(mv_logger_t *logger, int32_t level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // va_start and va_end must run in the variadic function itself, so only the logging sits in
    // the lambda. Holding the result in code lets va_end run before the return, for error codes
    // too.
    uint32_t code = api::guarded([&] { return logAtLevel(logger, level, format, args); });
    va_end(args);
    return code;
}

// Starting and ending args is the caller's job, and the caller must not read further arguments
// from it after this call.
MV_API uint32_t mv_logger_msg_va(mv_logger_t *logger, int32_t level, const char *format, va_list args)
{
    return api::guarded([&] { return logAtLevel(logger, level, format, args); });
}

} // extern "C"
