/*
 * Keeps the state of one stream or service as a small state machine fed by its owner's events.
 * Failures set the retry time that MayOpen checks, a lost link marks the shown data stale, and
 * only going online clears both.
 */
#include "objectstatus.h"

#include <algorithm>
#include <ctime>

namespace glintor {

std::string ClockText(std::chrono::system_clock::time_point at)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

void TObjectStatus::Opening()
{
    // An error or a lost link stays visible while a new open is tried, so its reason is not hidden
    // before the outcome is known.
    if (phase_ != TObjectPhase::Error && phase_ != TObjectPhase::Disconnected)
        phase_ = TObjectPhase::Connecting;
}

void TObjectStatus::Opened(bool withSnapshot)
{
    // The stale mark survives a snapshot: after a lost link the object counts as stale until
    // WentOnline.
    phase_ = withSnapshot ? TObjectPhase::Snapshot : TObjectPhase::Online;
    snapshotRecords_ = 0;
    reason_.clear();
    if (!withSnapshot)
        WentOnline();
}

void TObjectStatus::WentOnline()
{
    phase_ = TObjectPhase::Online;
    staleSince_.reset();
    // Only a good run resets the pace: an object that opens and fails at
    // once keeps backing off.
    failures_ = 0;
    delay_ = std::chrono::milliseconds(0);
    // Back to the clock's epoch, so that MayOpen agrees at once.
    retryAt_ = {};
}

void TObjectStatus::Record(Clock::time_point now, std::chrono::system_clock::time_point wall)
{
    lastRecordWall_ = wall;
    if (phase_ == TObjectPhase::Snapshot)
        ++snapshotRecords_;
    ++totalRecords_;
    lastRecord_ = now;
}

void TObjectStatus::Closed()
{
    // Closing after a fault keeps the fault and its reason on show.
    if (phase_ != TObjectPhase::Error && phase_ != TObjectPhase::Disconnected)
        phase_ = TObjectPhase::Closed;
}

void TObjectStatus::Failed(const std::string &reason, Clock::time_point now)
{
    phase_ = TObjectPhase::Error;
    reason_ = reason;
    ++failures_;
    // Failures in a row wait 1, 2, 4, 8, 16 and then 30 s, where doubling to 32 meets the limit.
    delay_ = failures_ == 1 ? kFirstRetry : std::min(delay_ * 2, kLastRetry);
    retryAt_ = now + delay_;
}

void TObjectStatus::Disconnected(const std::string &reason, std::chrono::system_clock::time_point wall)
{
    phase_ = TObjectPhase::Disconnected;
    reason_ = reason;
    // A repeated report keeps the first time, so the outage is shown from its start.
    if (!staleSince_)
        staleSince_ = wall;
}

std::string TObjectStatus::StaleText() const
{
    // Past this check staleSince_ holds a value: Disconnected sets it, and WentOnline, which
    // clears it, also leaves that phase.
    if (!Stale())
        return {};
    return "since " + ClockText(*staleSince_) + ": " + reason_ + "; " +
           (lastRecordWall_ ? "last record at " + ClockText(*lastRecordWall_) : std::string("no record yet"));
}

std::string TObjectStatus::Text(Clock::time_point now) const
{
    switch (phase_) {
    case TObjectPhase::Disconnected:
        return "disconnected " + StaleText();
    case TObjectPhase::Connecting:
        return "connecting";
    case TObjectPhase::Snapshot:
        return (staleSince_ ? "stale, reloading " : "") + std::string("snapshot: ") + std::to_string(snapshotRecords_) +
               " records";
    case TObjectPhase::Online:
        return "online";
    case TObjectPhase::Closed:
        return "closed";
    case TObjectPhase::Error:
        break;
    }
    const auto wait = std::chrono::ceil<std::chrono::seconds>(std::max(retryAt_ - now, Clock::duration(0)));
    // The attempt named is the coming one: after the first failure it reads "attempt 2".
    return "error: " + reason_ + " (retry " + (wait.count() > 0 ? "in " + std::to_string(wait.count()) + " s" : "now") +
           ", attempt " + std::to_string(failures_ + 1) + ")";
}

} // namespace glintor
