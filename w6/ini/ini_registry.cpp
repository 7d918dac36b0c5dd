#include "ini/ini_registry.h"

namespace w6 {

IniRegistry &IniRegistry::instance()
{
    static IniRegistry registry;
    return registry;
}

uint32_t IniRegistry::openProcess(const std::string &path)
{
    // Read outside the lock: a slow disk must not hold up other callers.
    std::shared_ptr<const IniFile> file;
    uint32_t code = IniFile::load(path, file);
    if (code != W6ERR_OK)
        return code;
    std::lock_guard<std::mutex> guard(lock_);
    if (process_)
        return W6ERR_BAD_STATE;
    process_ = std::move(file);
    return W6ERR_OK;
}

uint32_t IniRegistry::closeProcess()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!process_)
        return W6ERR_INI_NOT_OPEN;
    process_.reset();
    return W6ERR_OK;
}

bool IniRegistry::processOpen()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<bool>(process_);
}

uint32_t IniRegistry::openCustom(const std::string &path, W6HINI &handle)
{
    std::shared_ptr<const IniFile> file;
    uint32_t code = IniFile::load(path, file);
    if (code != W6ERR_OK)
        return code;
    std::lock_guard<std::mutex> guard(lock_);
    // Handles count up and are never reused, so a stale handle cannot reach
    // a file that was opened later.
    handle = ++lastHandle_;
    custom_.emplace(handle, std::move(file));
    return W6ERR_OK;
}

uint32_t IniRegistry::closeCustom(W6HINI handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    return custom_.erase(handle) != 0 ? W6ERR_OK : W6ERR_NOT_FOUND;
}

std::shared_ptr<const IniFile> IniRegistry::find(W6HINI handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (handle == W6INI_PROCESS)
        return process_;
    auto it = custom_.find(handle);
    return it == custom_.end() ? nullptr : it->second;
}

} // namespace w6
