// The requests a service posted: each gets a number that travels with it
// (the message's user id) and comes back with the reply or the time-out, so
// the log links the reply to its request, and the sent-transactions window
// shows each request with its result: waiting, accepted, rejected (with the
// reply's text), timed out, or not sent at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace glintor {

enum class TSentResult { Waiting, Accepted, Rejected, TimedOut, NotSent };

struct TSentEntry {
    uint32_t Number = 0;
    std::string Message;
    std::chrono::system_clock::time_point At{};
    TSentResult Result = TSentResult::Waiting;
    // The reply's fields, or why there was none.
    std::string Text;
};

// "waiting", "accepted", "rejected", "timed out", "not sent".
const char *ResultWord(TSentResult result);
// Whether the user must look at it: shown in red.
inline bool IsBad(TSentResult result)
{
    return result == TSentResult::Rejected || result == TSentResult::TimedOut || result == TSentResult::NotSent;
}

class TRequestLog {
public:
    // Requests kept waiting, and sent ones shown, at most; the oldest are
    // forgotten beyond.
    static constexpr size_t kMaxWaiting = 10000;
    static constexpr size_t kMaxSent = 10000;

    // A new number for a request of message `name` sent at `at`.
    uint32_t Add(const std::string &name, std::chrono::system_clock::time_point at = std::chrono::system_clock::now());
    // The request's message name, forgotten once taken; empty for a number
    // this log does not hold.
    std::optional<std::string> Take(uint32_t number);
    size_t Waiting() const { return waiting_.size(); }

    // Gives the request its result; a number no longer shown is ignored.
    void Settle(uint32_t number, TSentResult result, std::string text);
    // The requests sent, oldest first.
    const std::deque<TSentEntry> &Sent() const { return sent_; }
    // Grows with every change of Sent(), so a window redraws only then.
    uint64_t Version() const { return version_; }

private:
    uint32_t next_ = 1;
    std::map<uint32_t, std::string> waiting_;
    std::deque<TSentEntry> sent_;
    uint64_t version_ = 0;
};

} // namespace glintor
