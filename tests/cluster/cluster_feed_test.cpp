// The feed's streams and its scheme repository on a cluster: as many
// copies as asked for, kept when the feed starts again without being told,
// changed when it is told.
#include <gtest/gtest.h>

#include <string>

#include "feed/demo_market.h"
#include "feed/demo_schemes.h"
#include "feed/nats_session.h"
#include "support/nats_cluster.h"
#include "w6sys.h"

namespace {

using namespace std::chrono_literals;

TEST(ClusterFeed, ReplicasAreSetKeptOnRestartAndChangedWhenAsked)
{
    morva::test::NatsCluster cluster(3);
    ASSERT_TRUE(cluster.start()) << cluster.logText();
    w6::feed::NatsSession session;
    ASSERT_TRUE(session.connect(cluster.urls(), "feed"));
    struct Step {
        int replicas; // --replicas, 0: not given
        int copies;
    } steps[] = {{3, 3}, {0, 3}, {1, 1}, {0, 1}, {3, 3}};
    const std::string stores[] = {w6::feed::kTradesStream, w6::feed::kBookStream, w6::feed::kLogStream,
                                  std::string("KV_") + w6::feed::kRepository};
    for (const Step &step : steps) {
        w6::feed::DemoMarket market(session.connection(), session.jetStream());
        ASSERT_EQ(market.setUp(0, step.replicas), W6ERR_OK) << "--replicas " << step.replicas;
        for (const std::string &store : stores) {
            // A stream that gives up copies takes a moment to say so.
            EXPECT_TRUE(morva::test::waitUntil([&] { return cluster.placementOf(store).copies == step.copies; }, 20s))
                << store << " after --replicas " << step.replicas << ": " << cluster.placementOf(store).copies;
        }
    }
}

} // namespace
