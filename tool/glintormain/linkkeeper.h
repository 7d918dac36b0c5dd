// Keeps the router connection going once it has worked.  A connection that
// stops being active has lost its link: that is noticed at once and told
// with the reason and the time it went.  The client library re-establishes
// the link by itself; a connection that fails instead is closed and opened
// again, with a pause that grows from half a second to four seconds, until
// the router answers.  Every stream and service keeps its windows meanwhile.
// The first open is different: its failure is the user's to mend (a wrong
// address, a refused login) and is handed back, not retried.  Window-free;
// the caller passes the time.
#pragma once

#include "gateobjects/morvaconnection.h"

#include <chrono>
#include <optional>
#include <string>

namespace glintor {

class TLinkKeeper {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLastRetry{4000};

    explicit TLinkKeeper(tMorvaConnection &connection) : connection_(connection) {}

    // One step of the connection (tMorvaConnection::Step); while the link is
    // down it ends the tick's steps (MV_ERR_TIMEOUT), and a closed
    // connection waits for its next try (saNone).
    uint32_t Step(Clock::time_point now, std::chrono::system_clock::time_point wall, TStepAction &action);

    // Whether the connection was active once.
    bool Worked() const { return worked_; }
    // Whether it worked once and is not active now.
    bool Down() const { return downSince_.has_value(); }
    // "online", "connecting", or "disconnected since HH:MM:SS: reason; next
    // try in N s".
    std::string Text(Clock::time_point now) const;

private:
    void lost(const std::string &reason, Clock::time_point now, std::chrono::system_clock::time_point wall);
    void retryLater(Clock::time_point now);

    tMorvaConnection &connection_;
    bool worked_ = false;
    std::optional<std::chrono::system_clock::time_point> downSince_;
    std::string reason_;
    Clock::time_point retryAt_{};
    std::chrono::milliseconds delay_{0};
};

} // namespace glintor
