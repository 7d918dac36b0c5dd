// Base of the library's loggers: every level operation ends in write().
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "morva.h"

namespace morva {

// Longest message a logger writes; longer messages are cut.
constexpr size_t kLogMessageSize = 1024;

class LoggerBase : public mv_logger_t {
public:
    explicit LoggerBase(std::string category) : category_(std::move(category)) {}

    uint32_t trace(const char *fmt, ...) override;
    uint32_t traceV(const char *fmt, va_list args) override;
    uint32_t debug(const char *fmt, ...) override;
    uint32_t debugV(const char *fmt, va_list args) override;
    uint32_t info(const char *fmt, ...) override;
    uint32_t infoV(const char *fmt, va_list args) override;
    uint32_t notice(const char *fmt, ...) override;
    uint32_t noticeV(const char *fmt, va_list args) override;
    uint32_t warn(const char *fmt, ...) override;
    uint32_t warnV(const char *fmt, va_list args) override;
    uint32_t error(const char *fmt, ...) override;
    uint32_t errorV(const char *fmt, va_list args) override;
    uint32_t crit(const char *fmt, ...) override;
    uint32_t critV(const char *fmt, va_list args) override;
    bool isValid() override { return valid_; }

    // Writes one message of a valid level; returns a result code.
    virtual uint32_t write(int32_t level, const char *fmt, va_list args) = 0;

    const std::string &category() const { return category_; }

protected:
    void setValid(bool valid) { valid_ = valid; }

private:
    std::string category_;
    bool valid_ = true;
};

} // namespace morva
