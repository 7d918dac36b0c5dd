// Freeing a subscription while the router still sends to it: the client
// library's read loop must never be left holding a freed one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "feed/nats_session.h"
#include "mq/subscription_release.h"
#include "support/nats_server.h"

namespace router_test {
namespace {

constexpr const char *kSubject = "flood";

// Counts what arrives; lives as long as the test, so only the library's own
// use of a freed subscription can fault.
void countMessage(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    natsMsg_Destroy(msg);
    static_cast<std::atomic<int> *>(closure)->fetch_add(1);
}

struct ReleaseCase {
    const char *label;
    void (*release)(natsConnection *nc, natsSubscription *sub);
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

TEST_P(SubscriptionReleaseTest, FreedWhileMessagesArriveEveryTime)
{
    natsConnection *nc = receiver_.connection();
    std::atomic<int> arrived{0};
    for (int round = 0; round < 100; ++round) {
        natsSubscription *sub = nullptr;
        ASSERT_EQ(natsConnection_Subscribe(&sub, nc, kSubject, countMessage, &arrived), NATS_OK);
        int before = arrived.load();
        ASSERT_TRUE(morva::test::waitUntil([&] { return arrived.load() > before; })) << round;
        GetParam().release(nc, sub);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SubscriptionReleaseTest,
    ::testing::Values(ReleaseCase{"unsubscribe, round trip, free",
                                  [](natsConnection *nc, natsSubscription *sub) {
                                      ASSERT_TRUE(w6::mq::unsubscribeForRelease(nc, sub, 5000));
                                      natsSubscription_Destroy(sub);
                                  }},
                      ReleaseCase{"drain", [](natsConnection *, natsSubscription *sub) {
                                      w6::mq::drainAndRelease(sub, 5000);
                                  }}),
    [](const ::testing::TestParamInfo<ReleaseCase> &info) { return info.index == 0 ? "RoundTrip" : "Drain"; });

} // namespace
} // namespace router_test
