/*
 * Numbers requests and tracks them in two bounded stores: a map of names still waiting for a reply
 * and a queue of entries for display. Add enters a request in both; after that Take touches only
 * the map and Settle only the queue, so a finished request needs both calls.
 */
#include "requestlog.h"

#include <algorithm>

namespace glintor {

const char *ResultWord(TSentResult result)
{
    switch (result) {
    case TSentResult::Waiting: return "waiting";
    case TSentResult::Accepted: return "accepted";
    case TSentResult::Rejected: return "rejected";
    case TSentResult::TimedOut: return "timed out";
    case TSentResult::NotSent: return "not sent";
    }
    // The switch has no default, so a compiler can warn of an enumerator left out; this covers a
    // value outside the enum.
    return "?";
}

uint32_t TRequestLog::Add(const std::string &name, std::chrono::system_clock::time_point at)
{
    // Zero means "no request" to a reader of the user id.
    if (next_ == 0)
        next_ = 1;
    const uint32_t number = next_++;
    waiting_[number] = name;
    // The map is ordered by number, so the lowest number is dropped.
    if (waiting_.size() > kMaxWaiting)
        waiting_.erase(waiting_.begin());
    sent_.push_back({number, name, at, TSentResult::Waiting, {}});
    if (sent_.size() > kMaxSent)
        sent_.pop_front();
    ++version_;
    return number;
}

std::optional<std::string> TRequestLog::Take(uint32_t number)
{
    const auto it = waiting_.find(number);
    if (it == waiting_.end())
        return std::nullopt;
    std::string name = std::move(it->second);
    // The version stays as it is, because Sent() does not change here.
    waiting_.erase(it);
    return name;
}

void TRequestLog::Settle(uint32_t number, TSentResult result, std::string text)
{
    // Replies come mostly in order: the entry is near the end.
    const auto it = std::find_if(sent_.rbegin(), sent_.rend(),
                                 [number](const TSentEntry &entry) { return entry.Number == number; });
    if (it == sent_.rend())
        return;
    it->Result = result;
    it->Text = std::move(text);
    ++version_;
}

} // namespace glintor
