#include "core/logger_stderr.h"

#include <cstdio>

#include "core/log_level.h"
#include "scheme/formatter.h"

namespace morva {

uint32_t LoggerStdErr::write(int32_t level, const char *fmt, va_list args)
{
    char message[kLogMessageSize];
    if (vformat(message, sizeof message, fmt != nullptr ? fmt : "", args) < 0)
        message[0] = '\0';
    // Room for the message, the level and a category of common length; a
    // longer category cuts the line, which still ends with its newline.
    char line[kLogMessageSize + 192];
    int length = format(line, sizeof line, "%-7s %s: %s\n", logLevelName(level), category().c_str(), message);
    if (length < 0)
        return MV_ERR_INTERNAL;
    size_t size = static_cast<size_t>(length);
    if (size >= sizeof line) {
        size = sizeof line - 1;
        line[size - 1] = '\n';
    }
    std::fwrite(line, 1, size, stderr);
    return MV_ERR_OK;
}

} // namespace morva
