/*
 * Writes the log lines of an object through a logger taken from the registry at construction and
 * given back at destruction. The public calls collect their arguments and pass them to writeLine,
 * which adds the object's handle, name and thread.
 */
#include "core/class_log.h"

#include <cinttypes>
#include <cstdarg>
#include <unistd.h>

#include "core/environment.h"
#include "core/logger_base.h"
#include "scheme/formatter.h"
#include "w6sys.h"

namespace morva {
namespace {

constexpr const char *kFailureLine = "%s: %s failed with error: 0x%X. '%s'";

} // namespace

ClassLog::ClassLog(const char *category) : category_(category)
{
    // Without an environment no logger is fetched, and writeLine drops lines while logger_ is
    // null.
    if (Environment *environment = Environment::current())
        logger_ = environment->registry().getLogger(category_);
}

ClassLog::~ClassLog()
{
    // The environment is looked up again because it may have ended before this object; then
    // nothing is released.
    Environment *environment = Environment::current();
    if (logger_ != nullptr && environment != nullptr)
        environment->releaseLogger(logger_);
}

void ClassLog::writeLine(int32_t level, const char *fmt, va_list args) const
{
    if (logger_ == nullptr)
        return;
    char message[kLogMessageSize];
    // The caller's text is formatted on its own and passed on as an argument, so a '%' in it is
    // not read as a format. If formatting fails, the line is still written with an empty message.
    if (vformat(message, sizeof message, fmt, args) < 0)
        message[0] = '\0';
    // "%p" prints its own "0x" with glibc, which would double the prefix of
    // the line, so the pointer and the thread are printed as plain hex.
    const char *line = "%s;0x%" PRIxPTR ";%s;thread 0x%" PRIxPTR;
    uintptr_t handle = reinterpret_cast<uintptr_t>(logHandle());
    uintptr_t thread = static_cast<uintptr_t>(gettid());
    if (level == MV_LOG_ERROR)
        logger_->error(line, message, handle, logName().c_str(), thread);
    else
        logger_->info(line, message, handle, logName().c_str(), thread);
}

void ClassLog::logInfo(const char *fmt, ...) const
{
    va_list args;
    va_start(args, fmt);
    writeLine(MV_LOG_INFO, fmt, args);
    va_end(args);
}

void ClassLog::logError(const char *fmt, ...) const
{
    va_list args;
    va_start(args, fmt);
    writeLine(MV_LOG_ERROR, fmt, args);
    va_end(args);
}

void ClassLog::logFailure(const char *operation, const char *call, uint32_t code) const
{
    logError(kFailureLine, operation, call, code, mv_err_getstr(code));
}

// Differs from logFailure in the source of the text: platform codes are described by
// W6ErrGetDescrStr, library codes by mv_err_getstr.
void ClassLog::logPlatformFailure(const char *operation, const char *call, uint32_t code) const
{
    logError(kFailureLine, operation, call, code, W6ErrGetDescrStr(code));
}

} // namespace morva
