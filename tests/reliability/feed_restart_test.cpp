// The demo feed stops and comes back with a new life number: a listener
// that stays open hears of it as MV_MSG_REPL_LIFENUM with the new number,
// and the records of the new life follow.
#include "replication/repl_fixture.h"
#include "support/feed_process.h"

namespace reliability_test {
namespace {

using namespace std::chrono_literals;
using repl_test::Inbox;
using repl_test::Received;

class FeedRestartTest : public repl_test::ReplTest {
protected:
    // Whether the feed has created the stream (and its scheme message).
    bool streamExists(const char *name)
    {
        jsStreamInfo *info = nullptr;
        bool exists = js_GetStreamInfo(&info, session_.jetStream(), name, nullptr, nullptr) == NATS_OK &&
                      info->State.Msgs > 0;
        jsStreamInfo_Destroy(info);
        return exists;
    }

    static size_t recordsAfter(const Inbox &inbox, size_t at)
    {
        size_t n = 0;
        for (size_t i = at + 1; i < inbox.got.size(); ++i)
            n += inbox.got[i].type == MV_MSG_REPLDATA;
        return n;
    }

    morva::test::FeedProcess feed_;
};

TEST_F(FeedRestartTest, NewLifeNumberReachesTheOpenListener)
{
    ASSERT_TRUE(feed_.start(W6FEED_PATH, server_.url(), {"--rate", "100"}));
    Inbox inbox;
    mv_listener_t *listener = listen("w6repl://DEMO_TRADES", inbox);
    ASSERT_TRUE(morva::test::waitUntil([&] { return streamExists("DEMO_TRADES"); }, 30s)) << feed_.logText();
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE) && inbox.count(MV_MSG_REPLDATA) >= 20; }, 30s))
        << feed_.logText();
    EXPECT_FALSE(inbox.saw(MV_MSG_REPL_LIFENUM));

    ASSERT_TRUE(feed_.stop()) << feed_.logText();
    ASSERT_TRUE(feed_.start(W6FEED_PATH, server_.url(), {"--rate", "100", "--life", "7"}));
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_LIFENUM); }, 30s)) << feed_.logText();
    size_t at = 0;
    while (inbox.got[at].type != MV_MSG_REPL_LIFENUM)
        ++at;
    EXPECT_EQ(inbox.got[at].data.size(), 4u);
    EXPECT_EQ(inbox.got[at].u32(), 7u);
    ASSERT_TRUE(pumpUntil([&] { return recordsAfter(inbox, at) >= 10; }, 30s)) << "no record of the new life";
    EXPECT_EQ(inbox.count(MV_MSG_REPL_LIFENUM), 1u);
    EXPECT_FALSE(inbox.saw(MV_MSG_CLOSE)) << "the listener stays open through the new life";
}

} // namespace
} // namespace reliability_test
