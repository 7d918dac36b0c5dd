/*
 * Keeps the waiting sends in two indexes, by id and by deadline, that change together under one
 * lock. Whichever of take and takeExpired removes an entry first gets its callback, and the other
 * no longer finds it.
 */
#include "mq/pending_replies.h"

namespace w6::mq {

uint64_t PendingReplies::add(W6MQReplyFunc callback, void *context, Clock::time_point deadline)
{
    std::lock_guard<std::mutex> guard(lock_);
    uint64_t id = nextId_++;
    entries_.emplace(id, Entry{callback, context, deadline});
    byDeadline_.emplace(deadline, id);
    count_.store(entries_.size(), std::memory_order_release);
    return id;
}

void PendingReplies::cancel(uint64_t id)
{
    Entry ignored;
    take(id, ignored);
}

bool PendingReplies::take(uint64_t id, Entry &out)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = entries_.find(id);
    if (it == entries_.end())
        return false;
    out = it->second;
    // The id in the pair keeps sends with equal deadlines apart. This must precede the erase
    // below, which invalidates `it`.
    byDeadline_.erase({it->second.deadline, id});
    entries_.erase(it);
    count_.store(entries_.size(), std::memory_order_release);
    return true;
}

bool PendingReplies::takeExpired(Clock::time_point now, Entry &out)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A deadline equal to `now` counts as expired. One entry is taken per call, so draining means
    // calling until false.
    if (byDeadline_.empty() || byDeadline_.begin()->first > now)
        return false;
    uint64_t id = byDeadline_.begin()->second;
    byDeadline_.erase(byDeadline_.begin());
    auto it = entries_.find(id);
    out = it->second;
    entries_.erase(it);
    count_.store(entries_.size(), std::memory_order_release);
    return true;
}

std::optional<PendingReplies::Clock::time_point> PendingReplies::nextDeadline()
{
    if (empty())
        return std::nullopt;
    // Another thread may have taken the last entry since the unlocked look, so emptiness is tested
    // again.
    std::lock_guard<std::mutex> guard(lock_);
    if (byDeadline_.empty())
        return std::nullopt;
    return byDeadline_.begin()->first;
}

size_t PendingReplies::size()
{
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

} // namespace w6::mq
