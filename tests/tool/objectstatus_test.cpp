/*
 * Checks the retry pace and status text of an object, and the wording of results and address
 * hints. The status object is given the current time by its caller, so the tests step through
 * minutes of retries without waiting. Failures lengthen the delay until the object goes online.
 */
#include "glintormain/objectstatus.h"
#include "glintormain/resulttext.h"

#include <morva.h>

#include <gtest/gtest.h>

using namespace glintor;
using namespace std::chrono_literals;

TEST(ObjectStatus, RetriesBackOffFromOneToThirtySecondsAndResetOnlyOnline)
{
    TObjectStatus status;
    const auto start = TObjectStatus::Clock::time_point{} + 1h;
    EXPECT_TRUE(status.MayOpen(start));
    // The delay doubles with each failure and stops at 30 s, where doubling 16 s would give 32.
    const std::chrono::milliseconds expected[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s};
    auto now = start;
    for (const auto delay : expected) {
        status.Opening();
        status.Failed("no such stream", now);
        EXPECT_EQ(status.RetryDelay(), delay);
        EXPECT_FALSE(status.MayOpen(now + delay - 1ms));
        EXPECT_TRUE(status.MayOpen(now + delay));
        EXPECT_EQ(status.Phase(), TObjectPhase::Error) << "opening again keeps the error shown";
        now += delay;
    }
    // The last failure was 30 s before now, so 2 s remain. Seven failures make the next attempt
    // the eighth.
    EXPECT_EQ(status.Text(now - 2s), "error: no such stream (retry in 2 s, attempt 8)");

    status.Opened(true);
    EXPECT_EQ(status.Phase(), TObjectPhase::Snapshot);
    EXPECT_EQ(status.Failures(), 7) << "an open that fails at once keeps backing off";
    status.Record(now);
    status.Record(now);
    EXPECT_EQ(status.Text(now), "snapshot: 2 records");
    status.WentOnline();
    // A record after going online counts in the total, 3, but not among the snapshot's 2.
    status.Record(now);
    EXPECT_EQ(status.Text(now), "online");
    EXPECT_EQ(status.SnapshotRecords(), 2u);
    EXPECT_EQ(status.TotalRecords(), 3u);
    status.Failed("lost", now);
    EXPECT_EQ(status.RetryDelay(), 1s) << "after a good run the pace starts again";
    status.Closed();
    EXPECT_EQ(status.Phase(), TObjectPhase::Error) << "a close after a failure keeps the failure shown";
}

TEST(ResultText, CodeTextAndAdvice)
{
    EXPECT_EQ(ResultText(MV_ERR_INVALIDARGUMENT), "00020001 MV:INVALIDARGUMENT");
    EXPECT_NE(ConnectionAdvice(MV_ERR_TIMEOUT), ConnectionAdvice(MV_ERR_INVALIDARGUMENT));
    EXPECT_EQ(AddressHint("w6tcp://127.0.0.1:1"), "");
    EXPECT_EQ(AddressHint("w6lrpcq://queue"), "");
    EXPECT_NE(AddressHint("nats://127.0.0.1:4222"), "");
}
