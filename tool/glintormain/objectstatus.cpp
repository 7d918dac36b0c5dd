#include "objectstatus.h"

#include <algorithm>

namespace glintor {

void TObjectStatus::Opening()
{
    if (phase_ != TObjectPhase::Error)
        phase_ = TObjectPhase::Connecting;
}

void TObjectStatus::Opened(bool withSnapshot)
{
    phase_ = withSnapshot ? TObjectPhase::Snapshot : TObjectPhase::Online;
    snapshotRecords_ = 0;
    reason_.clear();
    if (!withSnapshot)
        WentOnline();
}

void TObjectStatus::WentOnline()
{
    phase_ = TObjectPhase::Online;
    // Only a good run resets the pace: an object that opens and fails at
    // once keeps backing off.
    failures_ = 0;
    delay_ = std::chrono::milliseconds(0);
    retryAt_ = {};
}

void TObjectStatus::Record(Clock::time_point now)
{
    if (phase_ == TObjectPhase::Snapshot)
        ++snapshotRecords_;
    ++totalRecords_;
    lastRecord_ = now;
}

void TObjectStatus::Closed()
{
    if (phase_ != TObjectPhase::Error)
        phase_ = TObjectPhase::Closed;
}

void TObjectStatus::Failed(const std::string &reason, Clock::time_point now)
{
    phase_ = TObjectPhase::Error;
    reason_ = reason;
    ++failures_;
    delay_ = failures_ == 1 ? kFirstRetry : std::min(delay_ * 2, kLastRetry);
    retryAt_ = now + delay_;
}

std::string TObjectStatus::Text(Clock::time_point now) const
{
    switch (phase_) {
    case TObjectPhase::Connecting:
        return "connecting";
    case TObjectPhase::Snapshot:
        return "snapshot: " + std::to_string(snapshotRecords_) + " records";
    case TObjectPhase::Online:
        return "online";
    case TObjectPhase::Closed:
        return "closed";
    case TObjectPhase::Error:
        break;
    }
    const auto wait = std::chrono::ceil<std::chrono::seconds>(std::max(retryAt_ - now, Clock::duration(0)));
    return "error: " + reason_ + " (retry " + (wait.count() > 0 ? "in " + std::to_string(wait.count()) + " s" : "now") +
           ", attempt " + std::to_string(failures_ + 1) + ")";
}

} // namespace glintor
