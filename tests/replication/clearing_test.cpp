// Deleted records cleared while clients read: the demo market's orders and
// its order-book snapshot, read by a client that stays online, one that
// closes before the deletions and resumes from its state after the
// clearing, and one that opens fresh.  Each applies the messages as the
// record list does and must end with exactly the live records the stream
// holds.
#include "client_tables.h"
#include "feed/demo_market.h"
#include "feed/demo_schemes.h"

namespace repl_test {
namespace {

using namespace std::chrono_literals;

class ClearingTest : public MarketTest {
protected:
    // Market events with a book refresh after every ten.
    void trade(int events)
    {
        for (int i = 0; i < events; ++i) {
            ASSERT_EQ(market_->step(), W6ERR_OK);
            if (i % 10 == 9) {
                ASSERT_EQ(market_->refreshBook(), W6ERR_OK);
            }
        }
        ASSERT_EQ(market_->refreshBook(), W6ERR_OK);
        // The feed queues its writes: all of them land before the stream is
        // read as the truth.
        ASSERT_EQ(market_->flush(), W6ERR_OK);
    }

    mv_listener_t *openStream(const std::string &stream, Inbox &inbox, const std::string &settings)
    {
        mv_listener_t *listener = listen("w6repl://" + stream, inbox);
        if (listener != nullptr) {
            EXPECT_EQ(mv_lsn_open(listener, settings.c_str()), MV_ERR_OK);
        }
        return listener;
    }

};

TEST_F(ClearingTest, OnlineResumedAndFreshClientsEndWithWhatTheStreamHolds)
{
    trade(150);
    for (const char *stream : {w6::feed::kTradesStream, w6::feed::kBookStream}) {
        SCOPED_TRACE(stream);
        Inbox online;
        mv_listener_t *staying = openStream(stream, online, "mode=snapshot+online");
        Inbox before;
        mv_listener_t *early = openStream(stream, before, "mode=snapshot+online");
        ASSERT_TRUE(pumpUntil([&] { return online.saw(MV_MSG_REPL_ONLINE) && before.saw(MV_MSG_REPL_ONLINE); }));
        ASSERT_EQ(mv_lsn_close(early), MV_ERR_OK);
        std::string state = before.state();
        ASSERT_FALSE(state.empty());

        trade(200);
        ASSERT_EQ(market_->clearDeleted(), W6ERR_OK);
        trade(100);
        ASSERT_EQ(market_->clearDeleted(), W6ERR_OK);
        trade(30);

        Inbox resumed;
        mv_listener_t *late = openStream(stream, resumed, "replstate=" + state);
        Inbox fresh;
        mv_listener_t *newcomer = openStream(stream, fresh, "mode=snapshot+online");
        Rows truth;
        ASSERT_TRUE(streamRows(session_.jetStream(), stream, 0, truth));
        ASSERT_FALSE(truth.empty());
        struct Client {
            const char *what;
            const Inbox *inbox;
            ClientTables tables;
        };
        Client clients[] = {{"online", &online, {}}, {"resumed", &resumed, {}}, {"fresh", &fresh, {}}};
        clients[1].tables.applyAll(before);
        std::vector<ClientTables> base;
        for (const Client &client : clients)
            base.push_back(client.tables);
        auto settled = [&] {
            for (size_t i = 0; i < std::size(clients); ++i) {
                clients[i].tables = base[i];
                clients[i].tables.applyAll(*clients[i].inbox);
                if (clients[i].tables.table(0) != truth)
                    return false;
            }
            return true;
        };
        pumpUntil(settled, 20s);
        for (Client &client : clients) {
            SCOPED_TRACE(client.what);
            EXPECT_EQ(client.tables.table(0).size(), truth.size());
            EXPECT_TRUE(client.tables.table(0) == truth);
            EXPECT_EQ(client.tables.disorder(), 0u);
        }
        EXPECT_TRUE(resumed.saw(MV_MSG_REPL_CLEARDELETED));
        // The inboxes go with this round: so do their listeners.
        for (mv_listener_t **listener : {&staying, &early, &late, &newcomer})
            destroy(*listener);
    }
}

} // namespace
} // namespace repl_test
