// A logger that keeps every message as "LEVEL text".
#pragma once

#include <string>
#include <vector>

#include "core/log_level.h"
#include "core/logger_base.h"
#include "scheme/formatter.h"

class RecordingLogger : public morva::LoggerBase {
public:
    explicit RecordingLogger(std::string category = "test", bool *deleted = nullptr)
        : LoggerBase(std::move(category)), deleted_(deleted)
    {
    }
    ~RecordingLogger() override
    {
        // The flag must outlive the logger, since the destructor writes through the pointer; a
        // null pointer skips the write.
        if (deleted_ != nullptr)
            *deleted_ = true;
    }

    uint32_t write(int32_t level, const char *fmt, va_list args) override
    {
        char text[2048];
        morva::vformat(text, sizeof text, fmt, args);
        lines.push_back(std::string(morva::logLevelName(level)) + " " + text);
        // A test can change this code before a call; the message is stored first, so an error
        // answer still leaves its line behind.
        return answer;
    }

    std::vector<std::string> lines;
    uint32_t answer = MV_ERR_OK;

private:
    bool *deleted_;
};
