// The feed's pacing: events spread over time at the rate asked, no burst
// after a stall, and a batch at a time without a rate.
#include <gtest/gtest.h>

#include "feed/event_pacer.h"

namespace {

using w6::feed::EventPacer;
using namespace std::chrono_literals;

TEST(EventPacer, SpreadsEventsOverTimeAndDoesNotRushAfterAStall)
{
    const EventPacer::Clock::time_point start{};
    struct Step {
        std::chrono::milliseconds at;
        uint64_t due;
    };
    // 1,000 events a second, asked at these moments.
    const Step steps[] = {
        {0ms, 0},
        {1ms, 1},
        {1ms, 0},    // taken already
        {11ms, 10},  // ten milliseconds' worth, not a second's
        {12ms, 1},
        {2012ms, 100}, // two seconds away: at most 100 ms worth
        {2013ms, 1},   // and on schedule from there
    };
    EventPacer pacer(1000, start);
    for (const Step &step : steps) {
        EXPECT_EQ(pacer.due(start + step.at), step.due) << step.at.count() << " ms";
        EXPECT_EQ(pacer.next() - start, step.at + 1ms) << step.at.count() << " ms";
    }
}

TEST(EventPacer, WithoutARateEveryCallIsABatch)
{
    EventPacer pacer(0, EventPacer::Clock::now());
    EXPECT_EQ(pacer.due(EventPacer::Clock::now()), EventPacer::kUnpacedBatch);
    EXPECT_EQ(pacer.due(EventPacer::Clock::now()), EventPacer::kUnpacedBatch);
    EXPECT_LE(pacer.next(), EventPacer::Clock::now());
}

} // namespace
