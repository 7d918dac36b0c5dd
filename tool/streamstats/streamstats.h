// What one stream delivered: records and transactions per second over the
// last minute, the records per table since the stream opened, and the lag to
// the router: how old the newest record's own time stamp was when it came.
// Used on the user-interface thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace glintor {

class TStreamStats {
public:
    using Clock = std::chrono::steady_clock;
    // Seconds the rate graph covers.
    static constexpr size_t kSeconds = 60;

    // Forgets everything; `tables` counters start at zero.
    void Reset(size_t tables, Clock::time_point now);
    void Record(size_t table, Clock::time_point now);
    void Transaction(Clock::time_point now);
    // The time stamp of the record just counted, in days as time fields
    // hold it.
    void Stamp(double days) { stamp_ = days; }
    // Once per tick, with the local time in days: the lag of the newest
    // stamped record since the last tick (up to a tick late).
    void MeasureLag(double nowDays);

    // Records and transactions in the last complete second.
    uint64_t RecordRate(Clock::time_point now) const { return lastComplete(now).records; }
    uint64_t TransactionRate(Clock::time_point now) const { return lastComplete(now).transactions; }
    // Records per complete second, oldest first, kSeconds of them.
    std::vector<uint64_t> RecordSeries(Clock::time_point now) const;
    uint64_t Records() const { return records_; }
    uint64_t Transactions() const { return transactions_; }
    const std::vector<uint64_t> &TableCounts() const { return tables_; }
    // The lag of the newest stamped record in milliseconds; empty before one.
    std::optional<int64_t> LagMs() const;

private:
    struct Bucket {
        int64_t second = -1;
        uint64_t records = 0;
        uint64_t transactions = 0;
    };
    int64_t secondOf(Clock::time_point now) const;
    Bucket &bucket(Clock::time_point now);
    Bucket lastComplete(Clock::time_point now) const;
    Bucket at(int64_t second) const;

    Clock::time_point start_{};
    std::array<Bucket, kSeconds + 1> buckets_{};
    std::vector<uint64_t> tables_;
    uint64_t records_ = 0;
    uint64_t transactions_ = 0;
    std::optional<double> lagDays_;
    std::optional<double> stamp_;
};

} // namespace glintor
