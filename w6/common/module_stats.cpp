#include "common/module_stats.h"

namespace w6 {
namespace {

// Reads the digits at `pos` into `value`; returns the position after them,
// or npos when there are none.
size_t readNumber(const std::string &text, size_t pos, uint32_t &value)
{
    size_t end = pos;
    uint64_t number = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        number = number * 10 + static_cast<uint64_t>(text[end] - '0');
        if (number > UINT32_MAX)
            return std::string::npos;
        ++end;
    }
    if (end == pos)
        return std::string::npos;
    value = static_cast<uint32_t>(number);
    return end;
}

} // namespace

ModuleVersion versionFromFileName(const std::string &fileName)
{
    ModuleVersion version;
    size_t so = fileName.rfind(".so.");
    if (so == std::string::npos)
        return version;
    size_t pos = readNumber(fileName, so + 4, version.major);
    if (pos == std::string::npos) {
        version.major = 0;
        return version;
    }
    if (pos < fileName.size() && fileName[pos] == '.' &&
        readNumber(fileName, pos + 1, version.minor) == std::string::npos)
        version.minor = 0;
    return version;
}

ModuleStats &ModuleStats::instance()
{
    static ModuleStats stats;
    return stats;
}

uint32_t ModuleStats::add(Module module)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Ids are not reused while the process runs, so a stale id from an
    // earlier registration can never unregister a newer module.
    do {
        ++lastId_;
    } while (lastId_ == 0 || modules_.count(lastId_) != 0);
    modules_.emplace(lastId_, std::move(module));
    return lastId_;
}

bool ModuleStats::remove(uint32_t id)
{
    std::lock_guard<std::mutex> guard(lock_);
    return modules_.erase(id) != 0;
}

size_t ModuleStats::count()
{
    std::lock_guard<std::mutex> guard(lock_);
    return modules_.size();
}

} // namespace w6
