/*
 * Counts go into a ring of 61 one-second buckets, each tagged with the second it holds, so an old
 * slot is known by its tag and no timer has to clear it. Writers go through bucket(), which
 * restarts an old slot; readers go through at(), which answers zeros for one and changes nothing.
 * Reset sets the moment from which seconds are counted.
 */
#include "streamstats.h"

#include <cmath>

namespace glintor {

void TStreamStats::Reset(size_t tables, Clock::time_point now)
{
    start_ = now;
    buckets_.fill(Bucket{});
    tables_.assign(tables, 0);
    records_ = 0;
    transactions_ = 0;
    lagDays_.reset();
    stamp_.reset();
}

void TStreamStats::MeasureLag(double nowDays)
{
    if (stamp_)
        lagDays_ = nowDays - *stamp_;
    // The stamp is used once: a tick without a new one keeps the earlier lag instead of letting it
    // grow.
    stamp_.reset();
}

int64_t TStreamStats::secondOf(Clock::time_point now) const
{
    return std::chrono::floor<std::chrono::seconds>(now - start_).count();
}

TStreamStats::Bucket &TStreamStats::bucket(Clock::time_point now)
{
    const int64_t second = secondOf(now);
    Bucket &b = buckets_[static_cast<size_t>(second) % buckets_.size()];
    // A slot last used a minute ago or more starts again.
    if (b.second != second)
        b = Bucket{second, 0, 0};
    return b;
}

TStreamStats::Bucket TStreamStats::at(int64_t second) const
{
    // During the first second lastComplete asks for second -1, and a young stream's series reaches
    // further below zero; both read as zeros.
    if (second < 0)
        return {};
    const Bucket &b = buckets_[static_cast<size_t>(second) % buckets_.size()];
    return b.second == second ? b : Bucket{second, 0, 0};
}

TStreamStats::Bucket TStreamStats::lastComplete(Clock::time_point now) const
{
    return at(secondOf(now) - 1);
}

void TStreamStats::Record(size_t table, Clock::time_point now)
{
    ++bucket(now).records;
    ++records_;
    if (table < tables_.size())
        ++tables_[table];
}

void TStreamStats::Transaction(Clock::time_point now)
{
    ++bucket(now).transactions;
    ++transactions_;
}

std::vector<uint64_t> TStreamStats::RecordSeries(Clock::time_point now) const
{
    std::vector<uint64_t> series;
    series.reserve(kSeconds);
    const int64_t last = secondOf(now) - 1;
    // In second 100 this covers 40 to 99. The running second is left out because its count is
    // still growing.
    for (int64_t second = last - static_cast<int64_t>(kSeconds) + 1; second <= last; ++second)
        series.push_back(at(second).records);
    return series;
}

std::optional<int64_t> TStreamStats::LagMs() const
{
    if (!lagDays_)
        return std::nullopt;
    return std::llround(*lagDays_ * 86'400'000.0);
}

} // namespace glintor
