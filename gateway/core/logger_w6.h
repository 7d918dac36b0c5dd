// A logger that writes to the platform log: the main log "w6syslog" or a
// custom log configured by a section of the process ini.
#pragma once

#include "core/logger_base.h"
#include "w6sys.h"

namespace morva {

class LoggerW6 : public LoggerBase {
public:
    // Opens the platform log; isValid() tells whether that worked.
    // `mainLogOpen` is the environment's flag for the main log: set here when
    // this logger opens the main log itself.
    LoggerW6(std::string logName, std::string category, bool &mainLogOpen);
    // Closes a custom log when this was its last logger; never the main log,
    // which the environment closes.
    ~LoggerW6() override;
    LoggerW6(const LoggerW6 &) = delete;
    LoggerW6 &operator=(const LoggerW6 &) = delete;

    uint32_t write(int32_t level, const char *fmt, va_list args) override;

    static constexpr const char *kMainLogName = "w6syslog";

private:
    bool openMainLog(bool &mainLogOpen);
    bool openCustomLog();

    std::string logName_;
    W6HLOG customHandle_ = 0; // 0 for the main log or when not valid
};

} // namespace morva
