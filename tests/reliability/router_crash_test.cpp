// The router is killed (SIGKILL) and started again while a replication
// listener streams and while requests are in flight.  The client behaves as
// the tool does: a connection in error is closed and opened again, a
// listener is reopened with the resume state its close handed out.  Checked
// against the publishers' own records: every record acknowledged by the
// router arrives exactly once, and every request posted gets exactly one
// reply or time-out.
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "messaging/service_responder.h"
#include "record_publisher.h"
#include "replication/repl_fixture.h"

namespace reliability_test {
namespace {

using namespace std::chrono_literals;
using repl_test::Inbox;
using repl_test::Received;

class RouterCrashTest : public repl_test::ReplTest {
protected:
    // The reported connection state, folded: a state is noted when it
    // differs from the last one noted.
    void noteState()
    {
        uint32_t state = 0;
        if (mv_conn_getstate(conn_, &state) == MV_ERR_OK && (states_.empty() || states_.back() != state))
            states_.push_back(state);
    }

    // Pumps until the connection has seen the crash.
    bool pumpUntilError()
    {
        return morva::test::waitUntil([&] {
            mv_conn_process(conn_, 10, 0);
            noteState();
            return !states_.empty() && states_.back() == MV_STATE_ERROR;
        }, 30s);
    }

    // What a client does with a connection in error once the router is back:
    // close it, open it again, pump until it is active.
    void reopenConnection()
    {
        ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
        noteState();
        ASSERT_TRUE(pumpUntil([&] {
            noteState();
            return states_.back() == MV_STATE_ACTIVE;
        }, 30s)) << "the connection did not come back";
    }

    // The states noted, without MV_STATE_OPENING: a connect can finish
    // before the first look.
    std::vector<uint32_t> statesBesidesOpening() const
    {
        std::vector<uint32_t> out;
        for (uint32_t s : states_)
            if (s != MV_STATE_OPENING && (out.empty() || out.back() != s))
                out.push_back(s);
        return out;
    }

    static void collect(const Inbox &inbox, std::vector<Delivered> &into)
    {
        for (const Received &r : inbox.got) {
            if (r.type != MV_MSG_REPLDATA)
                continue;
            Delivered d;
            d.table = r.name;
            d.rev = r.rev;
            if (r.data.size() >= sizeof d.replId)
                std::memcpy(&d.replId, r.data.data(), sizeof d.replId);
            into.push_back(d);
        }
    }

    static int64_t highestRev(const Inbox &inbox)
    {
        int64_t high = 0;
        for (const Received &r : inbox.got)
            if (r.type == MV_MSG_REPLDATA && r.rev > high)
                high = r.rev;
        return high;
    }

    // A stream of trades written every 2 ms and a listener of it that has
    // had its first 100 records.
    void streamTrades(Inbox &inbox, mv_listener_t *&listener, std::unique_ptr<RecordPublisher> &publisher,
                      const std::string &stream = "TRADES")
    {
        w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
        ASSERT_EQ(writer.create(tradesScheme(stream)), W6ERR_OK);
        publisher = std::make_unique<RecordPublisher>(server_.url(), tradesScheme(stream), 2ms);
        publisher->start();
        listener = listen("w6repl://" + stream, inbox);
        ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return inbox.count(MV_MSG_REPLDATA) >= 100; }, 30s));
    }

    std::vector<uint32_t> states_;
};

TEST_F(RouterCrashTest, ListenerResumedAfterTheCrashLosesAndRepeatsNoRecord)
{
    Inbox inbox;
    mv_listener_t *listener = nullptr;
    std::unique_ptr<RecordPublisher> writing;
    ASSERT_NO_FATAL_FAILURE(streamTrades(inbox, listener, writing));
    RecordPublisher &publisher = *writing;
    noteState();

    server_.kill();
    ASSERT_TRUE(pumpUntilError());
    // Closing the connection closes its listeners: each hands out its state.
    ASSERT_EQ(mv_conn_close(conn_), MV_ERR_OK);
    noteState();
    ASSERT_GE(inbox.got.size(), 2u);
    EXPECT_EQ(inbox.got[inbox.got.size() - 2].type, MV_MSG_REPL_STATE);
    EXPECT_EQ(inbox.got.back().type, MV_MSG_CLOSE);
    const std::string resume = inbox.state();
    ASSERT_FALSE(resume.empty());
    std::vector<Delivered> delivered;
    collect(inbox, delivered);

    std::this_thread::sleep_for(300ms); // the publisher keeps trying meanwhile
    ASSERT_TRUE(server_.start()) << server_.logText();
    ASSERT_NO_FATAL_FAILURE(reopenConnection());
    inbox.got.clear();
    ASSERT_EQ(mv_lsn_open(listener, ("replstate=" + resume).c_str()), MV_ERR_OK);
    const size_t acknowledgedAtRestart = publisher.acknowledgedCount();
    ASSERT_TRUE(pumpUntil([&] { return publisher.acknowledgedCount() >= acknowledgedAtRestart + 100; }, 60s))
        << "the publisher did not get through to the restarted router";
    publisher.stop();
    const int64_t last = static_cast<int64_t>(publisher.lastSequence());
    ASSERT_TRUE(pumpUntil([&] { return highestRev(inbox) >= last; }, 30s)) << "stopped short of " << last;
    noteState();
    collect(inbox, delivered);

    EXPECT_TRUE(deliveredExactlyOnce(publisher.ledger(), delivered, {"orders", "deals"}));
    EXPECT_EQ(statesBesidesOpening(),
              (std::vector<uint32_t>{MV_STATE_ACTIVE, MV_STATE_ERROR, MV_STATE_CLOSED, MV_STATE_ACTIVE}));
}

// The router dies (killed, started again a second later) or hangs for 20 s
// (its sockets open, nothing answered) under a streaming listener.  The
// client hears of it within 5 s, as the listener's close with reason 0xA002,
// while the router is still away; once it is back the client reopens from
// the state the close handed out and gets every acknowledged record exactly
// once.  Prints the time to the close and the pause until records flow
// again.
TEST_F(RouterCrashTest, ALostRouterIsToldWithinFiveSecondsAndTheResumedListenerLosesNothing)
{
    enum class Fault { Killed, Hung };
    for (Fault fault : {Fault::Killed, Fault::Hung}) {
        SCOPED_TRACE(fault == Fault::Killed ? "killed" : "hung for 20 s");
        Inbox inbox;
        mv_listener_t *listener = nullptr;
        std::unique_ptr<RecordPublisher> writing;
        ASSERT_NO_FATAL_FAILURE(streamTrades(inbox, listener, writing, fault == Fault::Killed ? "KILLED" : "HUNG"));
        RecordPublisher &publisher = *writing;

        auto faulted = std::chrono::steady_clock::now();
        if (fault == Fault::Killed)
            server_.kill();
        else
            server_.freeze();
        ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_CLOSE); }, 5s)) << "not told within 5 s";
        auto told = std::chrono::steady_clock::now();
        uint32_t reason = 0;
        ASSERT_EQ(inbox.got.back().data.size(), sizeof reason);
        std::memcpy(&reason, inbox.got.back().data.data(), sizeof reason);
        EXPECT_EQ(reason, W6ERR_REPL_LINK_LOST);
        const std::string resume = inbox.state();
        ASSERT_FALSE(resume.empty());
        std::vector<Delivered> delivered;
        collect(inbox, delivered);
        const int64_t before = highestRev(inbox);

        if (fault == Fault::Killed) {
            std::this_thread::sleep_for(1s);
            ASSERT_TRUE(server_.start()) << server_.logText();
        } else {
            std::this_thread::sleep_until(faulted + 20s);
            server_.resume();
        }
        auto back = std::chrono::steady_clock::now();
        // What a client does with a connection in error: close it and open
        // it again until the router takes it, then reopen the listener.
        mv_conn_close(conn_);
        mv_lsn_close(listener);
        ASSERT_TRUE(morva::test::waitUntil([&] { return mv_conn_open(conn_, nullptr) == MV_ERR_OK; }, 30s));
        ASSERT_TRUE(pumpUntil([&] { return connectionActive(); }, 30s));
        inbox.got.clear();
        ASSERT_TRUE(morva::test::waitUntil([&] {
            mv_conn_process(conn_, 50, 0);
            return mv_lsn_open(listener, ("replstate=" + resume).c_str()) == MV_ERR_OK;
        }, 30s));
        ASSERT_TRUE(pumpUntil([&] { return highestRev(inbox) > before; }, 30s)) << "no record after the router came back";
        auto flowing = std::chrono::steady_clock::now();
        auto ms = [](auto span) { return std::chrono::duration_cast<std::chrono::milliseconds>(span).count(); };
        std::cout << (fault == Fault::Killed ? "killed" : "hung") << ": told after " << ms(told - faulted)
                  << " ms; records again " << ms(flowing - back) << " ms after the router was back\n";

        const size_t acknowledged = publisher.acknowledgedCount();
        ASSERT_TRUE(pumpUntil([&] { return publisher.acknowledgedCount() >= acknowledged + 50; }, 60s));
        publisher.stop();
        const auto last = static_cast<int64_t>(publisher.lastSequence());
        ASSERT_TRUE(pumpUntil([&] { return highestRev(inbox) >= last; }, 30s)) << "stopped short of " << last;
        collect(inbox, delivered);
        EXPECT_TRUE(deliveredExactlyOnce(publisher.ledger(), delivered, {"orders", "deals"}));
        ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    }
}

// AddOrder carries the request's number in qty, so the service can tell
// the requests apart; AddOrderReply answers it.
constexpr const char *kServiceScheme = R"([dbscheme:svc]
table=AddOrder
table=AddOrderReply

[table:svc:AddOrder]
field=qty,u4
msgid=10

[table:svc:AddOrderReply]
field=code,i4
msgid=20
)";

struct Answers {
    size_t replies = 0;
    size_t timeOuts = 0;
};

TEST_F(RouterCrashTest, EveryRequestGetsExactlyOneReplyOrTimeOutAcrossTheCrash)
{
    // Every third request is left unanswered, so that time-outs are pending
    // when the router dies as well as replies.
    messaging_test::ServiceResponder responder;
    ASSERT_TRUE(responder.start(server_.url(), messaging_test::serviceSubject("orders"),
                                [](const messaging_test::Request &request) {
                                    uint32_t number = 0;
                                    if (request.body.size() >= sizeof number)
                                        std::memcpy(&number, request.body.data(), sizeof number);
                                    return messaging_test::Reply{number % 3 != 0, 20, "", {0, 0, 0, 0}};
                                }));
    const std::string scheme = dir_.write("svc.ini", kServiceScheme);
    mv_publisher_t *publisher = nullptr;
    ASSERT_EQ(mv_pub_new(conn_, ("w6mq://orders;name=pub;timeout=1500;scheme=|FILE|" + scheme + "|svc").c_str(),
                         &publisher),
              MV_ERR_OK);
    ASSERT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK);
    std::map<uint32_t, Answers> answers;
    uint32_t unknown = 0;
    mv_listener_t *listener = nullptr;
    ASSERT_EQ(mv_lsn_new(conn_, "w6mqreply://;ref=pub",
                         [](mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *context) -> uint32_t {
                             auto &seen = *static_cast<std::map<uint32_t, Answers> *>(context);
                             if (msg->type == MV_MSG_DATA)
                                 ++seen[reinterpret_cast<const mv_msg_data_t *>(msg)->user_id].replies;
                             else if (msg->type == MV_MSG_MQ_TIMEOUT)
                                 ++seen[reinterpret_cast<const mv_msg_data_t *>(msg)->user_id].timeOuts;
                             return 0;
                         },
                         &answers, &listener),
              MV_ERR_OK);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);

    std::map<uint32_t, uint32_t> posted; // request number -> result of mv_pub_post
    auto post = [&](uint32_t number) {
        mv_msg_data_t *msg = nullptr;
        ASSERT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "AddOrder", &msg), MV_ERR_OK);
        std::memcpy(msg->data, &number, sizeof number);
        msg->user_id = number;
        posted[number] = mv_pub_post(publisher, msg, MV_POST_WANT_REPLY);
        EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
    };
    auto postWhilePumping = [&](uint32_t from, uint32_t to) {
        for (uint32_t number = from; number < to; ++number) {
            post(number);
            mv_conn_process(conn_, 5, 0);
        }
    };

    noteState();
    postWhilePumping(1, 150);
    server_.kill();
    postWhilePumping(150, 200); // some go out into the dying link
    ASSERT_TRUE(pumpUntilError());
    ASSERT_EQ(mv_conn_close(conn_), MV_ERR_OK);
    noteState();
    for (uint32_t number = 200; number < 220; ++number)
        post(number); // on a closed connection
    ASSERT_TRUE(server_.start()) << server_.logText();
    ASSERT_NO_FATAL_FAILURE(reopenConnection());
    // The responder's own session finds the router again by itself.
    uint32_t probe = 1000;
    ASSERT_TRUE(morva::test::waitUntil([&] {
        size_t before = responder.requestCount();
        post(probe++);
        return pumpUntil([&] { return responder.requestCount() > before; }, 1s);
    }, 30s)) << "the service did not come back";
    postWhilePumping(300, 450);

    // Every time-out is due 1.5 s after its post at the latest.
    pumpFor(3s);
    std::ostringstream faults;
    for (const auto &[number, result] : posted) {
        const Answers got = answers.count(number) ? answers[number] : Answers{};
        const size_t total = got.replies + got.timeOuts;
        if (result == MV_ERR_OK && total != 1)
            faults << "request " << number << ": " << got.replies << " replies, " << got.timeOuts << " time-outs\n";
        if (result != MV_ERR_OK && total != 0)
            faults << "request " << number << " failed to post (0x" << std::hex << result << std::dec
                   << ") yet got an answer\n";
    }
    for (const auto &[number, got] : answers)
        if (!posted.count(number))
            ++unknown;
    EXPECT_EQ(faults.str(), "");
    EXPECT_EQ(unknown, 0u);
    // The service answered on both sides of the crash.
    auto answeredBetween = [&](uint32_t from, uint32_t to) {
        for (const auto &[number, got] : answers)
            if (number >= from && number < to && got.replies == 1)
                return true;
        return false;
    };
    EXPECT_TRUE(answeredBetween(1, 150));
    EXPECT_TRUE(answeredBetween(300, 450));
    EXPECT_EQ(statesBesidesOpening(),
              (std::vector<uint32_t>{MV_STATE_ACTIVE, MV_STATE_ERROR, MV_STATE_CLOSED, MV_STATE_ACTIVE}));
    mv_lsn_destroy(listener);
    mv_pub_destroy(publisher);
}

} // namespace
} // namespace reliability_test
