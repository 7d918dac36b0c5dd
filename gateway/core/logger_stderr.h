// A logger that writes one line per message to the standard-error stream:
// "%-7s %s: %s\n" with the level name, the category and the message.
#pragma once

#include "core/logger_base.h"

namespace morva {

class LoggerStdErr : public LoggerBase {
public:
    using LoggerBase::LoggerBase;
    // Thread-safe: the line is built on the stack and written with one call,
    // so lines of different threads never mix.  Allocates nothing.
    uint32_t write(int32_t level, const char *fmt, va_list args) override;
};

} // namespace morva
