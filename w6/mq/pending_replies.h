// Sends that wait for a reply: each is finished exactly once, by its reply
// or by its time-out, whichever the pumping thread sees first.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "w6sys.h"

namespace w6::mq {

class PendingReplies {
public:
    using Clock = std::chrono::steady_clock;

    struct Entry {
        W6MQReplyFunc callback = nullptr;
        void *context = nullptr;
        Clock::time_point deadline;
    };

    // Any thread.  Returns the id that the reply subject carries.
    uint64_t add(W6MQReplyFunc callback, void *context, Clock::time_point deadline);
    // Removes an entry (its send failed before anything went out).
    void cancel(uint64_t id);
    // Takes the entry of an arrived reply; false when it is finished already.
    bool take(uint64_t id, Entry &out);
    // Takes one entry whose deadline is not after `now`.
    bool takeExpired(Clock::time_point now, Entry &out);
    std::optional<Clock::time_point> nextDeadline();
    size_t size();
    // Any thread, without the lock: whether no send waits.  A send added
    // meanwhile on another thread is seen on the pumping thread's next turn,
    // as it would be had it come a moment later.
    bool empty() const { return count_.load(std::memory_order_acquire) == 0; }

private:
    std::mutex lock_;
    uint64_t nextId_ = 1;                                    // guarded by lock_
    std::map<uint64_t, Entry> entries_;                      // guarded by lock_
    std::set<std::pair<Clock::time_point, uint64_t>> byDeadline_; // guarded by lock_
    std::atomic<size_t> count_{0}; // entries_.size(), written under lock_
};

} // namespace w6::mq
