// What a stream or service is doing, as its tree node shows it: connecting,
// taking its snapshot (with the records so far), online, closed, in error
// with the reason, or cut off from the router (its rows as they were when
// the link went, no longer current).  It also paces reopening after failures: the
// first retry after one second, each further one after twice as long, at
// most thirty seconds, so an object that cannot open does not reopen on
// every timer tick.  Window-free; the caller passes the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace glintor {

enum class TObjectPhase { Connecting, Snapshot, Online, Closed, Error, Disconnected };

// A wall-clock time as the user reads it: "HH:MM:SS" in local time.
std::string ClockText(std::chrono::system_clock::time_point at);

class TObjectStatus {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kFirstRetry{1000};
    static constexpr std::chrono::milliseconds kLastRetry{30000};

    // An open is tried now; false while a failure's back-off runs.
    bool MayOpen(Clock::time_point now) const { return now >= retryAt_; }
    void Opening();
    // The object opened: a stream starts with its snapshot, anything else
    // is online at once.
    void Opened(bool withSnapshot);
    void WentOnline();
    // A record arrived; `wall` is the same moment on the clock the user reads.
    void Record(Clock::time_point now, std::chrono::system_clock::time_point wall = std::chrono::system_clock::now());
    // Closed by the user's or the tool's close, without a fault.
    void Closed();
    // Failed to open, or ended in error: the reason shows on the node and
    // the next open waits for the back-off.
    void Failed(const std::string &reason, Clock::time_point now);
    // The router link went (or the stream's consumer with it): what is shown
    // stays, marked as no longer current, until the object opens again.  It
    // reopens as soon as the link is back, without a failure's back-off.
    void Disconnected(const std::string &reason, std::chrono::system_clock::time_point wall);
    // Cut off, or opened again after it and not yet online: what is shown
    // may differ from what the router holds.
    bool Stale() const { return phase_ == TObjectPhase::Disconnected || (staleSince_ && phase_ != TObjectPhase::Online); }
    // What a stale object's windows say: since when, why, and when the last
    // record came; empty when it is current.
    std::string StaleText() const;

    TObjectPhase Phase() const { return phase_; }
    const std::string &Reason() const { return reason_; }
    // Records in the current snapshot, and since the object was made.
    uint64_t SnapshotRecords() const { return snapshotRecords_; }
    uint64_t TotalRecords() const { return totalRecords_; }
    // When the last record arrived; the epoch when none did.
    Clock::time_point LastRecord() const { return lastRecord_; }
    // The same on the user's clock; empty when none did.
    std::optional<std::chrono::system_clock::time_point> LastRecordWall() const { return lastRecordWall_; }
    // Failures in a row since the object was last online.
    int Failures() const { return failures_; }
    std::chrono::milliseconds RetryDelay() const { return delay_; }
    // One line for the node's tooltip, e.g. "snapshot: 120 records" or
    // "error: ... (retry in 4 s)".
    std::string Text(Clock::time_point now) const;

private:
    TObjectPhase phase_ = TObjectPhase::Connecting;
    std::string reason_;
    uint64_t snapshotRecords_ = 0;
    uint64_t totalRecords_ = 0;
    Clock::time_point lastRecord_{};
    std::optional<std::chrono::system_clock::time_point> lastRecordWall_;
    // When the link went, until the object is online again.
    std::optional<std::chrono::system_clock::time_point> staleSince_;
    Clock::time_point retryAt_{};
    std::chrono::milliseconds delay_{0};
    int failures_ = 0;
};

} // namespace glintor
