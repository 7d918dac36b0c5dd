// The W6Log* functions over the log registry.
#include "common/fault_point.h"
#include "log/log_line.h"
#include "log/log_registry.h"
#include "w6sys.h"

namespace {

w6::LogRegistry &registry()
{
    return w6::LogRegistry::instance();
}

} // namespace

extern "C" {

W6_API uint32_t W6LogOpen(const char *name)
{
    W6_FAULT_POINT();
    if (name == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return registry().openMain(name);
}

W6_API uint32_t W6LogClose(void)
{
    W6_FAULT_POINT();
    return registry().closeMain();
}

// `log` is also written when the result is W6ERR_LOG_ALREADY_OPEN. That handle counts as one more
// user and needs its own W6LogCustClose.
W6_API uint32_t W6LogCustOpen(W6HLOG *log, const char *name)
{
    W6_FAULT_POINT();
    if (log == nullptr || name == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return registry().openCustom(name, *log);
}

W6_API uint32_t W6LogCustClose(W6HLOG log)
{
    W6_FAULT_POINT();
    if (log == W6LOG_MAIN)
        return W6ERR_INVALID_ARGUMENT;
    return registry().closeCustom(log);
}

W6_API uint32_t W6LogCustExv(W6HLOG log, int severity, const char *category, const char *format,
                             va_list args)
{
    W6_FAULT_POINT();
    // formatLogLine prints the severity's name through %s, so a number without a name must be
    // stopped here.
    if (format == nullptr || w6::severityName(severity) == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    uint32_t code = W6ERR_OK;
    // On a null result `code` already holds the reason, which differs between the main log and a
    // custom handle.
    auto file = registry().find(log, code);
    if (!file)
        return code;
    // The registry's lock is free again by now, so a slow write does not block other logs.
    return file->append(w6::formatLogLine(severity, category != nullptr ? category : "", format, args));
}

} // extern "C"
