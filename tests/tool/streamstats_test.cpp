/*
 * Checks the per-second rates, the one-minute series and the lag of a stream's statistics. The
 * caller passes every time point in, so the tests cover minutes without sleeping. Reset sets the
 * number of tables and the starting time; records and transactions are then fed in rising order
 * and read back for a later moment. Lag takes a path of its own: Stamp notes a time, and
 * MeasureLag compares the newest one with the time it is given.
 */
#include "streamstats/streamstats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace glintor;
using namespace std::chrono_literals;
using Clock = TStreamStats::Clock;

namespace {

const Clock::time_point t0{std::chrono::hours(100)};

} // namespace

TEST(StreamStats, RatesCountTheLastCompleteSecond)
{
    TStreamStats stats;
    stats.Reset(2, t0);
    for (int i = 0; i < 30; ++i)
        stats.Record(i % 3 == 0 ? 1 : 0, t0 + 100ms + i * 10ms);
    stats.Transaction(t0 + 200ms);
    stats.Transaction(t0 + 900ms);
    stats.Record(0, t0 + 1500ms);
    stats.Record(7, t0 + 1600ms); // a table the stream does not have
    const struct {
        Clock::duration when;
        uint64_t records, transactions;
    } cases[] = {
        {500ms, 0, 0},  // the first second is not complete yet
        {1200ms, 30, 2},
        {2100ms, 2, 0},
        {3000ms, 0, 0}, // a second without records
        {61s + 500ms, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(stats.RecordRate(t0 + c.when), c.records) << c.when.count();
        EXPECT_EQ(stats.TransactionRate(t0 + c.when), c.transactions) << c.when.count();
    }
    // Of the first 30 records, every third goes to table 1, giving 10 and 20; the one at 1500ms
    // makes 21. The record for table 7 counts in the total of 32 but in no table.
    EXPECT_EQ(stats.Records(), 32u);
    EXPECT_EQ(stats.Transactions(), 2u);
    EXPECT_THAT(stats.TableCounts(), ::testing::ElementsAre(21u, 10u));
}

TEST(StreamStats, TheSeriesCoversTheLastMinuteAndForgetsOlderSeconds)
{
    TStreamStats stats;
    stats.Reset(1, t0);
    for (int second = 0; second < 100; ++second)
        for (int i = 0; i <= second % 4; ++i)
            stats.Record(0, t0 + std::chrono::seconds(second) + 1ms);
    const std::vector<uint64_t> series = stats.RecordSeries(t0 + 100s + 1ms);
    ASSERT_EQ(series.size(), TStreamStats::kSeconds);
    // Seconds 40..99, each with (second % 4) + 1 records.
    for (size_t i = 0; i < series.size(); ++i)
        EXPECT_EQ(series[i], (40 + i) % 4 + 1) << i;
    // Long after, the ring holds nothing but zeros: slots of an earlier
    // minute are not read as this one's.
    const std::vector<uint64_t> later = stats.RecordSeries(t0 + 160s + 1ms);
    EXPECT_EQ(std::count(later.begin(), later.end(), 0u), static_cast<long>(later.size()));
}

TEST(StreamStats, LagIsTheNewestStampsAgeAtTheTick)
{
    TStreamStats stats;
    stats.Reset(1, t0);
    EXPECT_FALSE(stats.LagMs());
    // Stamps are counted in days, so 2.25 - 2 seconds come out as 250 ms.
    const double second = 1.0 / 86400;
    stats.Stamp(1000.0);
    stats.Stamp(1000.0 + 2 * second);
    stats.MeasureLag(1000.0 + 2.25 * second);
    EXPECT_EQ(stats.LagMs(), 250);
    stats.MeasureLag(1000.0 + 9 * second);
    EXPECT_EQ(stats.LagMs(), 250) << "no stamp since the last tick keeps the last lag";
    stats.Reset(1, t0);
    EXPECT_FALSE(stats.LagMs());
}
