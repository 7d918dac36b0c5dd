// The requests a service posted that still wait for their reply: each gets a
// number that travels with it (the message's user id) and comes back with
// the reply or the time-out, so the log links the reply to its request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace glintor {

class TRequestLog {
public:
    // Requests kept waiting at most; the oldest is forgotten beyond.
    static constexpr size_t kMaxWaiting = 10000;

    // A new number for a request of message `name`.
    uint32_t Add(const std::string &name);
    // The request's message name, forgotten once taken; empty for a number
    // this log does not hold.
    std::optional<std::string> Take(uint32_t number);
    size_t Waiting() const { return waiting_.size(); }

private:
    uint32_t next_ = 1;
    std::map<uint32_t, std::string> waiting_;
};

} // namespace glintor
