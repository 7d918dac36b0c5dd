/*
 * Keeps the open main log and the custom logs, and hands their files to writers. Opening checks
 * the name, takes the lock, consults the process ini for the path and then opens the file. Custom
 * logs are shared by name and counted, so the entry goes with its last user. The ini is read only
 * at open time, so a later change of process ini does not move a log that is open.
 */
#include "log/log_registry.h"

#include "ini/ini_registry.h"
#include "log/log_location.h"

namespace w6 {

LogRegistry &LogRegistry::instance()
{
    static LogRegistry registry;
    return registry;
}

uint32_t LogRegistry::openMain(const std::string &name)
{
    if (!isValidLogName(name))
        return W6ERR_INVALID_ARGUMENT;
    // Held across the file open, so two callers cannot both find main_ empty. The ini registry's
    // lock is taken inside this one.
    std::lock_guard<std::mutex> guard(lock_);
    if (main_)
        return W6ERR_LOG_ALREADY_OPEN;
    // The main log needs no ini: without a section it goes to the default
    // directory.
    auto ini = IniRegistry::instance().find(W6INI_PROCESS);
    // LogFile::open sets main_ only on success, so a failed open leaves the main log closed and
    // can be repeated.
    return LogFile::open(logFilePath(name, ini.get()), main_);
}

uint32_t LogRegistry::closeMain()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!main_)
        return W6ERR_BAD_STATE;
    main_.reset();
    return W6ERR_OK;
}

uint32_t LogRegistry::openCustom(const std::string &name, W6HLOG &handle)
{
    if (!isValidLogName(name))
        return W6ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> guard(lock_);
    // The search goes by name and comes before the ini check, so an open log can be joined even
    // after the process ini was closed.
    for (auto &entry : custom_) {
        if (entry.second.name == name) {
            ++entry.second.users;
            handle = entry.first;
            return W6ERR_LOG_ALREADY_OPEN;
        }
    }
    auto ini = IniRegistry::instance().find(W6INI_PROCESS);
    const IniFile::Section *section = ini ? ini->section(name) : nullptr;
    if (section == nullptr || section->keys.empty())
        return W6ERR_LOG_NOT_CONFIGURED;
    std::shared_ptr<LogFile> file;
    uint32_t code = LogFile::open(logFilePath(name, ini.get()), file);
    // Returning here leaves `handle` and lastHandle_ unchanged.
    if (code != W6ERR_OK)
        return code;
    // Handles count up from 1 and are never reused: 0 stays "no log", and a
    // stale handle cannot reach a log opened later.
    handle = ++lastHandle_;
    custom_.emplace(handle, CustomLog{name, std::move(file), 1});
    return W6ERR_OK;
}

uint32_t LogRegistry::closeCustom(W6HLOG handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = custom_.find(handle);
    if (it == custom_.end())
        return W6ERR_NOT_FOUND;
    // After two opens of one name the first close lowers users from 2 to 1, and the second erases
    // the entry. The descriptor itself closes once no writer holds the file.
    if (--it->second.users == 0)
        custom_.erase(it);
    return W6ERR_OK;
}

std::shared_ptr<LogFile> LogRegistry::find(W6HLOG handle, uint32_t &code)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (handle == W6LOG_MAIN) {
        code = main_ ? W6ERR_OK : W6ERR_BAD_STATE;
        return main_;
    }
    auto it = custom_.find(handle);
    if (it == custom_.end()) {
        code = W6ERR_NOT_FOUND;
        return nullptr;
    }
    code = W6ERR_OK;
    return it->second.file;
}

} // namespace w6
