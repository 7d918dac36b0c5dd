// Freeing a subscription while the router still sends to it: the client
// library's read loop must never be left holding a freed one.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "feed/nats_session.h"
#include "mq/subscription_release.h"
#include "support/nats_server.h"

namespace router_test {
namespace {

constexpr const char *kSubject = "flood";

// Counts what arrives; the counters live as long as the test, so only the
// library's own use of a freed subscription can fault, and a callback that
// runs after its subscription was released shows in its round's counter.
void countMessage(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    natsMsg_Destroy(msg);
    static_cast<std::atomic<int> *>(closure)->fetch_add(1);
}

struct ReleaseCase {
    const char *label;
    void (*release)(natsConnection *nc, natsSubscription *sub);
    // Callbacks that may still run once release returned: an unsubscribe
    // stops the deliveries but not the one callback already running, which
    // is why such owners keep their closure alive; a drain waits for it.
    int lateCallbacks;
};

void PrintTo(const ReleaseCase &c, std::ostream *out)
{
    *out << c.label;
}

class SubscriptionReleaseTest : public ::testing::TestWithParam<ReleaseCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.start()) << server_.logText();
        ASSERT_TRUE(receiver_.connect(server_.url(), "receiver"));
        ASSERT_TRUE(sender_.connect(server_.url(), "sender"));
        flood_ = std::thread([this] {
            const char body[64] = {};
            while (!stop_.load())
                natsConnection_Publish(sender_.connection(), kSubject, body, sizeof body);
        });
    }
    void TearDown() override
    {
        stop_.store(true);
        if (flood_.joinable())
            flood_.join();
    }

    morva::test::NatsServer server_;
    w6::feed::NatsSession receiver_;
    w6::feed::NatsSession sender_;
    std::atomic<bool> stop_{false};
    std::thread flood_;
};

TEST_P(SubscriptionReleaseTest, FreedWhileMessagesArriveAndNoDeliveryFollowsTheRelease)
{
    natsConnection *nc = receiver_.connection();
    constexpr int kRounds = 100;
    std::deque<std::atomic<int>> arrived(kRounds);
    int atRelease[kRounds];
    for (int round = 0; round < kRounds; ++round) {
        natsSubscription *sub = nullptr;
        ASSERT_EQ(natsConnection_Subscribe(&sub, nc, kSubject, countMessage, &arrived[round]), NATS_OK);
        ASSERT_TRUE(morva::test::waitUntil([&] { return arrived[round].load() > 0; })) << round;
        GetParam().release(nc, sub);
        atRelease[round] = arrived[round].load();
    }
    // The flood goes on: a late callback has had the later rounds and this
    // pause to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int round = 0; round < kRounds; ++round)
        EXPECT_LE(arrived[round].load() - atRelease[round], GetParam().lateCallbacks) << "round " << round;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SubscriptionReleaseTest,
    ::testing::Values(ReleaseCase{"unsubscribe, round trip, free",
                                  [](natsConnection *nc, natsSubscription *sub) {
                                      ASSERT_TRUE(w6::mq::unsubscribeForRelease(nc, sub, 5000));
                                      natsSubscription_Destroy(sub);
                                  },
                                  1},
                      ReleaseCase{"drain", [](natsConnection *, natsSubscription *sub) {
                                      w6::mq::drainAndRelease(sub, 5000);
                                  },
                                  0}),
    [](const ::testing::TestParamInfo<ReleaseCase> &info) { return info.index == 0 ? "RoundTrip" : "Drain"; });

} // namespace
} // namespace router_test
