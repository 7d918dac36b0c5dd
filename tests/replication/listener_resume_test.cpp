// Nothing lost, nothing repeated: a listener closed and opened again with
// its resume state (also in another process, and across a router crash)
// receives exactly the records its writer published, each once.
#include <cstdio>

#include "repl_fixture.h"
#include "support/redirect_streams.h"

namespace repl_test {
namespace {

using namespace std::chrono_literals;

// Keeps what was published as (table, revision) pairs in stream order. A list of received pairs
// equal to it means nothing was lost, repeated or reordered.
class ResumeTest : public TradesTest {
protected:
    // Writes `count` records alternating between the tables and keeps what
    // was published, as the writer reports it.
    void publish(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Ids start at 1, so the first record goes to deals and the second to orders. The
            // table is chosen before nextId_ moves on, and no id is used twice across the two
            // tables.
            uint32_t table = nextId_ % 2;
            uint64_t sequence = write(*writer_, table, nextId_++);
            published_.emplace_back(table == 0 ? "orders" : "deals", static_cast<int64_t>(sequence));
        }
    }

    // Appends, so the results of several opens add up to one list. The inbox must be cleared or
    // replaced between calls, or its records would count twice.
    static void collect(const Inbox &inbox, std::vector<std::pair<std::string, int64_t>> &into)
    {
        for (const Received &r : inbox.got)
            if (r.type == MV_MSG_REPLDATA)
                into.emplace_back(r.name, r.rev);
    }

    std::vector<std::pair<std::string, int64_t>> published_;
    int64_t nextId_ = 1;
};

// Publishes 4 records, then 3 to 7 while open and 2 while closed in the five cycles: 4 + 25 + 10 =
// 39 in the final comparison.
TEST_F(ResumeTest, CloseAndReopenCyclesLoseAndRepeatNothing)
{
    std::vector<std::pair<std::string, int64_t>> received;
    std::string state;
    publish(4);
    for (int cycle = 0; cycle < 5; ++cycle) {
        Inbox inbox;
        mv_listener_t *listener = listen("w6repl://TRADES", inbox);
        std::string settings = state.empty() ? "" : "replstate=" + state;
        ASSERT_EQ(mv_lsn_open(listener, settings.c_str()), MV_ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
        publish(3 + cycle);
        // Close with part of it still on the way: what was not handed out
        // must come with the next open, not be lost.
        size_t before = inbox.count(MV_MSG_REPLDATA);
        // The result is not checked: one live record, or two seconds without one, is enough, and
        // the close may fall anywhere in the batch.
        pumpUntil([&] { return inbox.count(MV_MSG_REPLDATA) > before; }, 2s);
        ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
        ASSERT_GE(inbox.got.size(), 2u);
        EXPECT_EQ(inbox.got[inbox.got.size() - 2].type, MV_MSG_REPL_STATE);
        EXPECT_EQ(inbox.got.back().type, MV_MSG_CLOSE);
        EXPECT_EQ(inbox.got.back().u32(), 0u);
        // The next open must use the state of the latest close; an older one would bring records
        // that are already collected.
        state = inbox.state();
        ASSERT_FALSE(state.empty());
        collect(inbox, received);
        // The listener delivers into this cycle's inbox, so it goes before the inbox leaves scope.
        destroy(listener);
        // Nobody is listening now; these two have to come with the next open.
        publish(2);
    }
    Inbox last;
    mv_listener_t *listener = listen("w6repl://TRADES", last);
    ASSERT_EQ(mv_lsn_open(listener, ("replstate=" + state).c_str()), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return last.saw(MV_MSG_REPL_ONLINE); }));
    collect(last, received);
    EXPECT_EQ(received, published_);
}

// Runs the child client and gives its record lines and final state.
bool runChild(uint16_t port, const std::string &settings, size_t count, std::vector<std::pair<std::string, int64_t>> &got,
              std::string &state)
{
    // The settings are quoted for the shell, since a ';' in them would end the command. They must
    // hold no single quote themselves.
    std::string command = std::string(RESUME_CHILD) + " " + std::to_string(port) + " w6repl://TRADES '" + settings + "' " +
                          std::to_string(count) + " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char table[64];
        long long rev = 0;
        char text[400] = {};
        // The widths leave room for the terminating zero: 63 in 64 bytes, 399 in 400. Other lines
        // are ignored, and a later state line replaces an earlier one.
        if (std::sscanf(line, "rev %63s %lld", table, &rev) == 2)
            got.emplace_back(table, rev);
        else if (std::sscanf(line, "state %399s", text) == 1)
            state = text;
    }
    // True when the child exited with 0; what it printed is kept in either case.
    return pclose(pipe) == 0;
}

TEST_F(ResumeTest, AnotherProcessContinuesFromTheStateAndHandsItBack)
{
    publish(3);
    Inbox inbox;
    mv_listener_t *listener = listen("w6repl://TRADES", inbox);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    std::vector<std::pair<std::string, int64_t>> received;
    collect(inbox, received);

    publish(4);
    std::string state;
    // The child is asked for 4 records, exactly those published since the close, and they are
    // added behind the first 3 in received.
    ASSERT_TRUE(runChild(server_.port(), "replstate=" + inbox.state(), 4, received, state));
    ASSERT_FALSE(state.empty());

    publish(2);
    // The first 3 records are already collected. The same listener then opens with the child's
    // state, not its own, and should add just the last 2 of 9.
    inbox.got.clear();
    ASSERT_EQ(mv_lsn_open(listener, ("replstate=" + state).c_str()), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    collect(inbox, received);
    EXPECT_EQ(received, published_);
}

TEST_F(ResumeTest, KilledRouterPutsTheConnectionInErrorAndListenersResumeAfterRestart)
{
    publish(3);
    Inbox inbox;
    mv_listener_t *listener = listen("w6repl://TRADES", inbox);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));

    server_.kill();
    uint32_t code = MV_ERR_OK;
    // The loss shows up while the connection is being processed, so it is polled until
    // MV_ERR_INTERNAL comes back.
    ASSERT_TRUE(morva::test::waitUntil([&] {
        code = mv_conn_process(conn_, 20, 0);
        return code == MV_ERR_INTERNAL;
    }));
    uint32_t state = 0;
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_ERROR);
    EXPECT_TRUE(logged("process: connection state changed to MV_STATE_ERROR."));
    EXPECT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_INCORRECTSTATE);

    // Closing the connection closes its listeners, which hand out their state.
    ASSERT_EQ(mv_conn_close(conn_), MV_ERR_OK);
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_CLOSED);
    ASSERT_TRUE(inbox.saw(MV_MSG_REPL_STATE));
    std::vector<std::pair<std::string, int64_t>> received;
    collect(inbox, received);

    ASSERT_TRUE(server_.start()) << server_.logText();
    ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return connectionActive(); }, 30s));
    // The writer's session finds the restarted router by itself.
    ASSERT_TRUE(morva::test::waitUntil([&] { return writer_->create(tradesScheme("TRADES")) == W6ERR_OK; }, 30s));
    publish(3);
    // The state is read from the inbox's messages, so it has to be taken before they are cleared.
    std::string resume = inbox.state();
    inbox.got.clear();
    ASSERT_EQ(mv_lsn_open(listener, ("replstate=" + resume).c_str()), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    collect(inbox, received);
    EXPECT_EQ(received, published_);
}

TEST_F(ResumeTest, RedirectCatchesUpFromTheSnapshotSourceAndSwitchesBack)
{
    // ONLINE keeps every version and is trimmed; SNAP mirrors it with the
    // same sequences and names itself the snapshot source of ONLINE.
    w6::Scheme scheme = tradesScheme("ONLINE");
    w6::feed::DatastreamWriter online(session_.connection(), session_.jetStream());
    w6::feed::DatastreamWriter mirror(session_.connection(), session_.jetStream());
    ASSERT_EQ(morva::test::createRedirectStreams(scheme, online, mirror), W6ERR_OK);
    for (int i = 1; i <= 3; ++i)
        write(online, 0, i);

    Inbox first;
    mv_listener_t *listener = listen("w6repl://ONLINE", first);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return first.saw(MV_MSG_REPL_ONLINE); }));
    ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    std::vector<int64_t> missed;
    uint64_t last = 0;
    for (int i = 4; i <= 12; ++i) {
        last = write(online, 0, i);
        missed.push_back(static_cast<int64_t>(last));
    }
    // If last is 12 the argument is 9: part of what the client missed is then gone from ONLINE and
    // has to come from SNAP.
    ASSERT_EQ(online.trimRecords(last - 3), W6ERR_OK);
    // SNAP must have caught up before the resume, or the snapshot could end short of the last
    // missed record. A failed query just tries again.
    ASSERT_TRUE(morva::test::waitUntil([&] {
        jsStreamInfo *info = nullptr;
        jsErrCode jerr = static_cast<jsErrCode>(0);
        if (js_GetStreamInfo(&info, session_.jetStream(), "SNAP", nullptr, &jerr) != NATS_OK)
            return false;
        bool done = info->State.LastSeq == last;
        jsStreamInfo_Destroy(info);
        return done;
    }));

    Inbox behind;
    mv_listener_t *resumed = listen("w6repl://ONLINE", behind);
    ASSERT_EQ(mv_lsn_open(resumed, ("mode=online;replstate=" + first.state()).c_str()), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return logged("switchMode: switch to online."); }));
    EXPECT_TRUE(logged("switchMode: switch to snapshot."));
    pumpFor(300ms);
    uint64_t live = write(online, 0, 13);
    missed.push_back(static_cast<int64_t>(live));
    // Waits for at least the expected count, then pumps a little longer so that a repeated record
    // would still arrive and break the exact comparison.
    ASSERT_TRUE(pumpUntil([&] { return behind.revisions("orders").size() >= missed.size(); }));
    pumpFor(200ms);
    EXPECT_EQ(behind.revisions("orders"), missed);
    EXPECT_FALSE(behind.saw(MV_MSG_CLOSE));
}

} // namespace
} // namespace repl_test
