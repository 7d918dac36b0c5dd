// When a growing count is told: its first rise at once, then at most once per
// interval while it grows, and never when it stands still.
#include <gtest/gtest.h>

#include <vector>

#include "paced_count.h"

namespace security_test {
namespace {

using morva::common::PacedCount;
using std::chrono::seconds;

TEST(PacedCount, TellsTheFirstAtOnceThenAtMostOncePerInterval)
{
    struct Step {
        int atSeconds;
        uint64_t count;
        bool told;
    };
    const std::vector<Step> steps = {
        {0, 0, false},  // nothing refused yet
        {1, 1, true},   // the first, at once
        {2, 5, false},  // grows within the interval
        {10, 9, false}, // still within ten seconds of the last line
        {11, 9, true},  // ten seconds on, and more than was told
        {30, 9, false}, // stands still: nothing new to tell
        {31, 10, true}, // grows after a long quiet
    };
    PacedCount pacing(seconds(10));
    const PacedCount::Clock::time_point start{};
    for (const Step &step : steps)
        EXPECT_EQ(pacing.due(step.count, start + seconds(step.atSeconds)), step.told) << "at " << step.atSeconds;

    pacing.reset();
    EXPECT_TRUE(pacing.due(1, start + seconds(32))) << "after a reset the first is told at once again";
}

} // namespace
} // namespace security_test
