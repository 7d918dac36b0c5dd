// A logger that discards everything (the environment's own messages, and the
// user messages until a sink is chosen).
#pragma once

#include "core/logger_base.h"

namespace morva {

class LoggerNull : public LoggerBase {
public:
    using LoggerBase::LoggerBase;
    uint32_t write(int32_t, const char *, va_list) override { return MV_ERR_OK; }
};

} // namespace morva
