// The logging part of every library object: the logger of its class's
// category and the object's INFO and ERROR lines.
#pragma once

#include <cstdint>
#include <string>

#include "morva.h"

namespace morva {

class ClassLog {
public:
    // Takes a counted reference to the category's logger from the current
    // environment.  Without an environment, or when an object holds the
    // category's name, the object logs nothing.
    explicit ClassLog(const char *category);
    // Releases the reference; the last one deletes the logger.
    virtual ~ClassLog();
    ClassLog(const ClassLog &) = delete;
    ClassLog &operator=(const ClassLog &) = delete;

    // "<message>;0x<handle>;<name>;thread 0x<thread id>" at INFO or ERROR;
    // the message is cut to 1023 characters.
    void logInfo(const char *fmt, ...) const MV_PRINTF(2, 3);
    void logError(const char *fmt, ...) const MV_PRINTF(2, 3);

    // The shared failure line "<operation>: <call> failed with error: 0x<code>. '<text>'"
    // at ERROR, the text being the library's (mv_err_getstr) ...
    void logFailure(const char *operation, const char *call, uint32_t code) const;
    // ... or the platform's (W6ErrGetDescrStr).
    void logPlatformFailure(const char *operation, const char *call, uint32_t code) const;

    const std::string &category() const { return category_; }
    mv_logger_t *logger() const { return logger_; }

protected:
    // The public handle and the own name that every line shows.
    virtual const void *logHandle() const = 0;
    virtual const std::string &logName() const = 0;

private:
    void writeLine(int32_t level, const char *fmt, va_list args) const;

    std::string category_;
    mv_logger_t *logger_ = nullptr;
};

} // namespace morva
