// Deleted records cleared while clients read: the demo market's orders and
// its order-book snapshot, read by a client that stays online, one that
// closes before the deletions and resumes from its state after the
// clearing, and one that opens fresh.  Each applies the messages as the
// record list does and must end with exactly the live records the stream
// holds.
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <thread>

#include "client_tables.h"
#include "feed/demo_market.h"
#include "feed/demo_schemes.h"
#include "feed/record_builder.h"
#include "feed/table_clearing.h"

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

// A client: its tables (with what it held before its inbox began) and how
// much of its inbox they hold.
struct Client {
    const char *what;
    const Inbox *inbox;
    ClientTables tables;
    size_t applied = 0;
};

// Whether every client's table 0 holds `truth`; `why` names every client
// that does not, and how.
bool settled(std::span<Client> clients, const Rows &truth, std::string &why)
{
    why.clear();
    for (Client &client : clients) {
        client.tables.applyAll(*client.inbox, client.applied);
        client.applied = client.inbox->got.size();
        const Rows &held = client.tables.table(0);
        if (held != truth)
            why += std::string("\n  ") + client.what + ": " + std::to_string(held.size()) + " rows, the stream has " +
                   std::to_string(truth.size()) + "; " + rowsDifference(held, truth);
    }
    return why.empty();
}

// Pumps a while between looks until every client holds `truth` or `limit`
// passes: a look costs more than a pump, and a pump that looks after every
// message would slow the clients down.
bool settleWithin(const std::function<void()> &pumpAWhile, std::span<Client> clients, const Rows &truth,
                  std::string &why, std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        pumpAWhile();
        if (settled(clients, truth, why))
            return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The revision of the last clearing of table `table` the inbox was told of
// (0: none).
int64_t lastClearing(const Inbox &inbox, uint32_t table)
{
    int64_t revision = 0;
    for (const Received &r : inbox.got) {
        if (r.type == MV_MSG_REPL_CLEARDELETED && r.data.size() >= 16 && r.u32() == table)
            std::memcpy(&revision, r.data.data() + 8, sizeof revision);
    }
    return revision;
}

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
        Rows deletions;
        ASSERT_TRUE(streamRows(session_.jetStream(), stream, 0, truth, &deletions));
        ASSERT_FALSE(truth.empty());
        Client clients[] = {{"online", &online, {}}, {"resumed", &resumed, {}}, {"fresh", &fresh, {}}};
        clients[1].tables.applyAll(before);
        std::string why;
        EXPECT_TRUE(settleWithin([&] { pumpFor(250ms); }, clients, truth, why, 60s))
            << "clients that differ from the stream:" << why;
        for (Client &client : clients)
            EXPECT_EQ(client.tables.disorder(), 0u) << client.what << ": records repeated or out of order";
        EXPECT_TRUE(resumed.saw(MV_MSG_REPL_CLEARDELETED));
        // The clearing purges what it cleared: no deletion below its revision
        // is left in the stream.
        int64_t cut = lastClearing(online, 0);
        EXPECT_GT(cut, 0) << "the online client was told of no clearing";
        std::erase_if(deletions, [&](const auto &row) { return row.second.revision >= cut; });
        EXPECT_TRUE(deletions.empty()) << deletions.size() << " deletions below the clearing's revision " << cut
                                       << " are still in the stream, the first: row " << deletions.begin()->first
                                       << " at revision " << deletions.begin()->second.revision;
        // The inboxes go with this round: so do their listeners.
        for (mv_listener_t **listener : {&staying, &early, &late, &newcomer})
            destroy(*listener);
    }
}

// A table with more live records than one clearing step writes again, and
// deletions spread through it, on both sides of where the first step ends.
class ClearingStepTest : public TradesTest {
protected:
    // Orders 1..count, each deleted right after it was written when `deleted`
    // says so: the deletion takes its place in stream order.
    void writeOrders(int64_t count, const std::function<bool(int64_t)> &deleted)
    {
        for (int64_t id = 1; id <= count; ++id) {
            writeOrder(id, false);
            if (deleted(id))
                writeOrder(id, true);
        }
    }

    void writeOrder(int64_t id, bool deletion)
    {
        ASSERT_EQ(writer_->publishRecord(0, id, orderMessage(id, deletion, std::to_string(id) + ".25"),
                                         w6::feed::DatastreamWriter::Mark::None),
                  W6ERR_OK);
    }

    // The table after a clearing up to `cut`: every one of the 1,287 live
    // orders of writeOrders(1300, every 97th deleted) above the cut, and
    // no deletion below it.
    void expectClearedBelow(int64_t cut, Rows &truth)
    {
        Rows deletions;
        ASSERT_TRUE(streamRows(session_.jetStream(), "TRADES", 0, truth, &deletions));
        EXPECT_EQ(truth.size(), 1287u);
        for (const auto &[id, row] : truth)
            EXPECT_GE(row.revision, cut) << "order " << id << " stayed below the cut";
        for (const auto &[id, row] : deletions)
            EXPECT_GE(row.revision, cut) << "deletion " << id << " below the cut stayed";
    }

    std::vector<uint8_t> orderMessage(int64_t id, bool deletion, const std::string &price)
    {
        w6::feed::RecordBuilder builder(writer_->scheme().tables[0]);
        EXPECT_EQ(builder.set("replID", std::to_string(id)), W6ERR_OK);
        EXPECT_EQ(builder.set("replAct", deletion ? "1" : "0"), W6ERR_OK);
        EXPECT_EQ(builder.set("price", price), W6ERR_OK);
        EXPECT_EQ(builder.set("isin", "XS" + std::to_string(1000000 + id)), W6ERR_OK);
        return builder.message();
    }
};

// A clearing in slices while the table is written between them, as the
// feed runs it: orders that the step has read and that change before it
// writes them again keep their latest version, not the one the step read;
// every deletion below the cut still goes.
TEST_F(ClearingStepTest, RecordsWrittenBetweenTheSlicesKeepTheirLatestVersion)
{
    writeOrders(1300, [](int64_t id) { return id % 97 == 0; });
    w6::feed::TableClearing clearing(*writer_, 0);
    clearing.start(false);
    ASSERT_EQ(clearing.advance(), W6ERR_OK);
    // The step's reader has the first orders by now; they change after it.
    std::this_thread::sleep_for(1s);
    std::map<int64_t, std::vector<uint8_t>> latest;
    for (int64_t id = 1; id <= 5; ++id) {
        latest[id] = orderMessage(id, false, "7." + std::to_string(id));
        ASSERT_EQ(writer_->queueRecord(0, id, latest[id], w6::feed::DatastreamWriter::Mark::None), W6ERR_OK);
    }
    auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (clearing.running() && std::chrono::steady_clock::now() < giveUp) {
        ASSERT_EQ(clearing.advance(), W6ERR_OK);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(clearing.running()) << "the clearing did not end";
    ASSERT_TRUE(clearing.result().cleared);
    ASSERT_EQ(writer_->flush(), W6ERR_OK);
    Rows truth;
    expectClearedBelow(clearing.result().revision, truth);
    for (const auto &[id, message] : latest) {
        ASSERT_TRUE(truth.contains(id)) << "order " << id << " is gone";
        // The stream's copy carries its revision in replRev.
        std::vector<uint8_t> wanted = message;
        std::memcpy(wanted.data() + 8, &truth[id].revision, sizeof truth[id].revision);
        EXPECT_EQ(truth[id].bytes, wanted) << "order " << id << " is not at its latest version";
    }
}

// A step started again while the last one was reading begins at the last
// cut: the records the broken-off step took are written again all the same.
TEST_F(ClearingStepTest, AStepStartedAgainWhileReadingLeavesNoLiveOrderBelowTheCut)
{
    writeOrders(1300, [](int64_t id) { return id % 97 == 0; });
    w6::feed::TableClearing clearing(*writer_, 0);
    clearing.start(false);
    ASSERT_EQ(clearing.advance(), W6ERR_OK);
    std::this_thread::sleep_for(1s); // the reader has the first orders
    ASSERT_EQ(clearing.advance(), W6ERR_OK);
    ASSERT_TRUE(clearing.running());
    clearing.start(false);
    ASSERT_EQ(clearing.finish(), W6ERR_OK);
    ASSERT_TRUE(clearing.result().cleared);
    Rows truth;
    expectClearedBelow(clearing.result().revision, truth);
}

TEST_F(ClearingStepTest, StepsOverMoreThanOneStepOfLiveRecordsKeepEveryLiveRecord)
{
    // 1,300 orders, every 97th deleted: 1,287 live, more than one step takes,
    // with deletions before and after the 1,000th live one.
    writeOrders(1300, [](int64_t id) { return id % 97 == 0; });
    Inbox online;
    mv_listener_t *staying = listen("w6repl://TRADES", online);
    ASSERT_EQ(mv_lsn_open(staying, "mode=snapshot+online"), MV_ERR_OK);
    Inbox before;
    mv_listener_t *early = listen("w6repl://TRADES", before);
    ASSERT_EQ(mv_lsn_open(early, "mode=snapshot+online"), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return online.saw(MV_MSG_REPL_ONLINE) && before.saw(MV_MSG_REPL_ONLINE); }, 60s));
    ASSERT_EQ(mv_lsn_close(early), MV_ERR_OK);
    std::string state = before.state();
    ASSERT_FALSE(state.empty());

    w6::feed::ClearingStep first;
    ASSERT_EQ(w6::feed::clearDeletedStep(*writer_, 0, false, first), W6ERR_OK);
    ASSERT_TRUE(first.cleared);
    Rows truth;
    Rows deletions;
    ASSERT_TRUE(streamRows(session_.jetStream(), "TRADES", 0, truth, &deletions));
    EXPECT_EQ(truth.size(), 1287u);
    // The first step reached no further than its live records: the
    // deletions after them wait for the next one.
    EXPECT_FALSE(deletions.empty()) << "the first step went past its 1,000 live records";
    for (const auto &[id, row] : deletions)
        EXPECT_GE(row.revision, first.revision) << "deletion " << id << " below the first step's revision stayed";

    w6::feed::ClearingStep second;
    ASSERT_EQ(w6::feed::clearDeletedStep(*writer_, 0, true, second), W6ERR_OK);
    ASSERT_TRUE(second.cleared);
    EXPECT_GT(second.revision, first.revision);
    ASSERT_TRUE(streamRows(session_.jetStream(), "TRADES", 0, truth, &deletions));
    EXPECT_EQ(truth.size(), 1287u);
    EXPECT_TRUE(deletions.empty()) << deletions.size() << " deletions left after the second step, the first: row "
                                   << deletions.begin()->first << " at revision " << deletions.begin()->second.revision;

    Inbox resumed;
    mv_listener_t *late = listen("w6repl://TRADES", resumed);
    ASSERT_EQ(mv_lsn_open(late, ("replstate=" + state).c_str()), MV_ERR_OK);
    Inbox fresh;
    mv_listener_t *newcomer = listen("w6repl://TRADES", fresh);
    ASSERT_EQ(mv_lsn_open(newcomer, "mode=snapshot+online"), MV_ERR_OK);
    Client clients[] = {{"online", &online, {}}, {"resumed", &resumed, {}}, {"fresh", &fresh, {}}};
    clients[1].tables.applyAll(before);
    std::string why;
    EXPECT_TRUE(settleWithin([&] { pumpFor(250ms); }, clients, truth, why, 120s))
        << "clients that differ from the stream:" << why;
    EXPECT_EQ(lastClearing(online, 0), second.revision);
    EXPECT_EQ(lastClearing(resumed, 0), second.revision);
}

} // namespace
} // namespace repl_test
