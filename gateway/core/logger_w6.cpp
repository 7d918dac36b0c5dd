#include "core/logger_w6.h"

#include <map>
#include <mutex>
#include <vector>

#include "core/log_level.h"

namespace morva {
namespace {

// Custom logs shared by all LoggerW6 objects of the process: name -> handle
// and handle -> number of loggers using it.  The platform log is opened once
// per name and closed with its last logger.  The tables have their own lock
// so that they stay consistent even for a logger deleted after its
// environment closed.
struct CustomLogTable {
    std::mutex lock;
    std::map<std::string, W6HLOG> handles;
    std::map<W6HLOG, unsigned long> users;
};

CustomLogTable &customLogs()
{
    static CustomLogTable *table = new CustomLogTable; // outlives static destruction
    return *table;
}

constexpr uint32_t kLogSectionSize = 32000;

} // namespace

LoggerW6::LoggerW6(std::string logName, std::string category, bool &mainLogOpen)
    : LoggerBase(std::move(category)), logName_(std::move(logName))
{
    // Every platform log is configured by the process ini.
    if (W6IniIsOpened() == 0) {
        setValid(false);
        return;
    }
    setValid(logName_ == kMainLogName ? openMainLog(mainLogOpen) : openCustomLog());
}

LoggerW6::~LoggerW6()
{
    if (customHandle_ == 0)
        return;
    CustomLogTable &table = customLogs();
    std::lock_guard<std::mutex> guard(table.lock);
    auto users = table.users.find(customHandle_);
    if (users == table.users.end())
        return;
    if (users->second > 1) {
        --users->second;
        return;
    }
    W6LogCustClose(customHandle_);
    table.users.erase(users);
    for (auto it = table.handles.begin(); it != table.handles.end(); ++it) {
        if (it->second == customHandle_) {
            table.handles.erase(it);
            break;
        }
    }
}

bool LoggerW6::openMainLog(bool &mainLogOpen)
{
    if (mainLogOpen)
        return true;
    uint32_t code = W6LogOpen(kMainLogName);
    if (code != W6ERR_OK && code != W6ERR_LOG_ALREADY_OPEN)
        return false;
    mainLogOpen = true;
    return true;
}

bool LoggerW6::openCustomLog()
{
    CustomLogTable &table = customLogs();
    std::lock_guard<std::mutex> guard(table.lock);
    auto known = table.handles.find(logName_);
    if (known != table.handles.end()) {
        auto users = table.users.find(known->second);
        if (users == table.users.end())
            return false;
        ++users->second;
        customHandle_ = known->second;
        return true;
    }

    std::vector<char> section(kLogSectionSize);
    uint32_t size = kLogSectionSize;
    if (W6IniCustGetSection(W6INI_PROCESS, section.data(), &size, logName_.c_str()) != W6ERR_OK || size == 0)
        return false;
    W6HLOG handle = 0;
    uint32_t code = W6LogCustOpen(&handle, logName_.c_str());
    if ((code != W6ERR_OK && code != W6ERR_LOG_ALREADY_OPEN) || handle == 0)
        return false;
    table.handles[logName_] = handle;
    table.users[handle] = 1;
    customHandle_ = handle;
    return true;
}

uint32_t LoggerW6::write(int32_t level, const char *fmt, va_list args)
{
    if (!isValid() || fmt == nullptr)
        return MV_ERR_OK;
    W6HLOG log = customHandle_ != 0 ? customHandle_ : W6LOG_MAIN;
    // What the platform does with a failed write is the platform's: the
    // logger's caller cannot do anything about it.
    W6LogCustExv(log, platformSeverity(level), category().c_str(), fmt, args);
    return MV_ERR_OK;
}

} // namespace morva
