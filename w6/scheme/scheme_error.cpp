#include "scheme/scheme_error.h"

#include <cstdarg>

#include "w6sys.h"

namespace w6 {
namespace {

thread_local std::string lastError;

// Passes a refusal to the platform log; a log that is not open answers a
// code that we have no use for.
void logRefusal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    W6LogCustExv(W6LOG_MAIN, 2, "scheme", format, args);
    va_end(args);
}

} // namespace

const std::string &lastSchemeError()
{
    return lastError;
}

uint32_t schemeFailure(uint32_t code, std::string text)
{
    lastError = std::move(text);
    logRefusal("%s (0x%X)", lastError.c_str(), code);
    return code;
}

void clearSchemeError()
{
    lastError.clear();
}

} // namespace w6
