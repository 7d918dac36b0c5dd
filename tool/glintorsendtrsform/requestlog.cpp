#include "requestlog.h"

namespace glintor {

uint32_t TRequestLog::Add(const std::string &name)
{
    // Zero means "no request" to a reader of the user id.
    if (next_ == 0)
        next_ = 1;
    const uint32_t number = next_++;
    waiting_[number] = name;
    if (waiting_.size() > kMaxWaiting)
        waiting_.erase(waiting_.begin());
    return number;
}

std::optional<std::string> TRequestLog::Take(uint32_t number)
{
    const auto it = waiting_.find(number);
    if (it == waiting_.end())
        return std::nullopt;
    std::string name = std::move(it->second);
    waiting_.erase(it);
    return name;
}

} // namespace glintor
