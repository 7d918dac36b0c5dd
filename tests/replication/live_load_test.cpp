// Listeners opened while the demo feed writes: a large stream whose records
// ahead of the replay are replaced all the time still reaches its online
// point (or the end of its snapshot), and an order book whose snapshot is
// refreshed many times a second still leaves its snapshot phase.
#include "repl_fixture.h"
#include "support/feed_process.h"

namespace repl_test {
namespace {

using namespace std::chrono_literals;

struct OpenCase {
    const char *what;
    const char *url;
    const char *settings;
    uint32_t awaited; // the message that ends the replay for this client
};

class LiveLoadTest : public ReplTest {};

TEST_F(LiveLoadTest, ReplayUnderWritesAndReplacementsReachesItsEnd)
{
    morva::test::FeedProcess feed;
    ASSERT_TRUE(feed.start(W6FEED_PATH, server_.url(),
                           {"--preload", "30000", "--rate", "200", "--book-every", "0.05", "--quiet"}));
    ASSERT_TRUE(feed.waitServing(60s)) << feed.logText();
    pumpFor(1s); // the market replaces its live orders behind the preload

    const OpenCase cases[] = {
        {"snapshot, then online", "w6repl://DEMO_TRADES", "mode=snapshot+online", MV_MSG_REPL_ONLINE},
        {"snapshot only", "w6repl://DEMO_TRADES", "mode=snapshot", MV_MSG_CLOSE},
        {"order book", "w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK", nullptr, MV_MSG_REPL_ONLINE},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.what);
        Inbox inbox;
        mv_listener_t *listener = listen(c.url, inbox);
        ASSERT_NE(listener, nullptr);
        ASSERT_EQ(mv_lsn_open(listener, c.settings), MV_ERR_OK);
        EXPECT_TRUE(pumpUntil([&] { return inbox.saw(c.awaited); }, 30s))
            << inbox.count(MV_MSG_REPLDATA) << " records delivered";
        if (c.awaited == MV_MSG_CLOSE)
            EXPECT_FALSE(inbox.saw(MV_MSG_REPL_ONLINE));
        else
            EXPECT_FALSE(inbox.saw(MV_MSG_CLOSE));
        destroy(listener);
    }
    EXPECT_TRUE(feed.stop()) << feed.logText();
}

} // namespace
} // namespace repl_test
