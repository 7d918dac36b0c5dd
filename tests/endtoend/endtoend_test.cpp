// The whole system through router faults, as its users meet them: the demo
// feed writes fast (records replaced, deleted orders cleared), `morva
// stream` and `morva book` print JSON, and Glintor shows the same streams
// in open table windows.  The router is killed and started again on the
// same port and store, then hung for 20 s, while the feed keeps writing; on
// a 3-node cluster the clients' own node is killed instead.  Once the feed
// stopped and every client settled, each client's tables must equal, field
// by field and whole records, a fresh replay of the stream, and each book
// the book the stream implies.  Every client must show that it is
// disconnected within 5 s of a fault.
//
// For each fault it prints the pause a user saw and the time until
// "disconnected" showed; MORVA_E2E_RUNS=5 repeats the whole run and prints
// p50 and max over the runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

#include "endtoend/cli_reader.h"
#include "endtoend/fault_timing.h"
#include "endtoend/glintor_client.h"
#include "support/feed_process.h"
#include "support/nats_cluster.h"
#include "support/nats_server.h"
#include "endtoend/event_wait.h"

namespace endtoend {
namespace {

using namespace std::chrono_literals;

// The bound, plus what our own observation adds: a line or a node
// state is seen up to one step of the test's event loop after it showed,
// later on a loaded machine.
constexpr Millis kDisconnectBound = 5000ms;
constexpr Millis kObservationLag = 250ms;
// How long a client must stay quiet, once the feed stopped, to count as
// settled when it does not hold what it should.
constexpr Millis kQuiet = 5000ms;
// A Glintor stream in error has tried to open again by then: its back-off
// grows to 30 s at most.
constexpr Millis kRetried = 35000ms;

struct Fault {
    std::string name;
    std::function<void()> strike;
    Millis down;
    std::function<bool()> mend;
};

// The router the clients use: one nats-server, or a 3-node cluster whose
// first node is the clients' own.
class Router {
public:
    virtual ~Router() = default;
    virtual bool start() = 0;
    virtual std::string feedUrl() const = 0;
    virtual std::vector<std::string> feedOptions() const { return {}; }
    // "127.0.0.1:port[,...]" for the clients' connections.
    virtual std::string clientAddresses() const = 0;
    // For the fresh replay at the end.
    virtual std::string replayAddresses() const { return clientAddresses(); }
    virtual std::vector<Fault> faults() = 0;
    virtual std::string logText() const = 0;
};

class SingleRouter : public Router {
public:
    bool start() override { return server_.start(); }
    std::string feedUrl() const override { return server_.url(); }
    std::string clientAddresses() const override { return "127.0.0.1:" + std::to_string(server_.port()); }
    std::vector<Fault> faults() override
    {
        return {{"router restart (SIGKILL, down 3 s)", [this] { server_.kill(); }, 3000ms,
                 [this] { return server_.start(); }},
                {"router hang (SIGSTOP 20 s)", [this] { server_.freeze(); }, 20000ms, [this] {
                     server_.resume();
                     return true;
                 }}};
    }
    std::string logText() const override { return server_.logText(); }

private:
    morva::test::NatsServer server_;
};

class ClusterRouter : public Router {
public:
    bool start() override { return cluster_.start(); }
    std::string feedUrl() const override { return cluster_.urls(); }
    std::vector<std::string> feedOptions() const override { return {"--replicas", "3"}; }
    std::string clientAddresses() const override { return cluster_.addresses(0); }
    std::string replayAddresses() const override { return cluster_.addresses(1); }
    std::vector<Fault> faults() override
    {
        return {{"cluster: own node killed (SIGKILL, down 5 s)", [this] { cluster_.node(0).kill(); }, 5000ms,
                 [this] { return cluster_.restart(0); }}};
    }
    std::string logText() const override { return cluster_.logText(); }

private:
    morva::test::NatsCluster cluster_{3};
};

// Every client, polled together from the event loop.
struct Clients {
    std::unique_ptr<CliReader> stream;
    std::unique_ptr<CliReader> book;
    std::unique_ptr<GlintorClient> glintor;

    // The steps of the test's event loop, which is Glintor's: a long gap
    // between two is a frozen window.
    Moments steps;

    void poll()
    {
        steps.add(Clock::now());
        stream->poll();
        book->poll();
        glintor->poll();
    }
    bool runUntil(const std::function<bool()> &done, Millis timeout)
    {
        return runEventsUntil([&] {
            poll();
            return done();
        }, timeout);
    }
    void runFor(Millis time) { runUntil(morva::test::timePassed(time), time); }
    bool recordsAfter(Clock::time_point at) const
    {
        return stream->records().anyAfter(at) && book->records().anyAfter(at) && glintor->records().anyAfter(at);
    }
};

std::vector<std::string> cliArgs(const std::string &addresses, std::vector<std::string> args)
{
    args.insert(args.begin() + 1, "w6tcp://" + addresses);
    args.insert(args.end(), {"--format", "json"});
    return args;
}

struct Replay {
    Tables tables;
    BookOrders book;
};

// What a fresh client of `args` holds once it ended by itself.
Replay replayOf(const std::string &addresses, std::vector<std::string> args)
{
    CliReader replay(MORVA_CLI_PATH, cliArgs(addresses, std::move(args)));
    EXPECT_EQ(replay.program().wait(), 0) << "a fresh replay failed: " << replay.program().errText();
    replay.poll();
    return {replay.stream().tables(), replay.book().orders()};
}

int runsWanted()
{
    const char *text = std::getenv("MORVA_E2E_RUNS");
    const int runs = text != nullptr ? std::atoi(text) : 1;
    return runs > 0 ? runs : 1;
}

// One run: the router and the feed, the clients, the faults, and the
// checks once all settled.  Its steps stop at a fatal failure.
class FaultRun {
public:
    explicit FaultRun(Router &router) : router_(router) {}

    void run(FaultTable &table)
    {
        ASSERT_NO_FATAL_FAILURE(startAll());
        ASSERT_NO_FATAL_FAILURE(strikeFaults());
        ASSERT_NO_FATAL_FAILURE(readReplays());
        settle();
        checkCommandLine();
        checkGlintor();
        noteTimes(table);
    }

private:
    void phase(const std::string &what) const
    {
        std::cout << "[" << std::chrono::duration_cast<Millis>(Clock::now() - begun_).count() << " ms] " << what
                  << std::endl;
    }

    void startAll()
    {
        ASSERT_TRUE(router_.start()) << router_.logText();
        std::vector<std::string> options{"--rate", "150", "--clear-deleted", "4", "--book-every", "1", "--quiet"};
        for (const std::string &option : router_.feedOptions())
            options.push_back(option);
        ASSERT_TRUE(feed_.start(W6FEED_PATH, router_.feedUrl(), options));
        ASSERT_TRUE(feed_.waitServing(60s)) << feed_.logText();

        const std::string addresses = router_.clientAddresses();
        clients_.stream = std::make_unique<CliReader>(MORVA_CLI_PATH, cliArgs(addresses, {"stream", "DEMO_TRADES"}));
        clients_.book = std::make_unique<CliReader>(
            MORVA_CLI_PATH, cliArgs(addresses, {"book", "DEMO_ORDLOG", "--snapshot", "DEMO_ORDBOOK"}));
        clients_.glintor = std::make_unique<GlintorClient>("w6tcp://" + addresses + ";app_name=glintor_e2e");
        std::string why;
        ASSERT_TRUE(clients_.glintor->open(why)) << why;
        const Clock::time_point started = Clock::now();
        ASSERT_TRUE(clients_.runUntil([&] { return clients_.recordsAfter(started); }, 60s))
            << "no records: " << clients_.stream->program().errText() << clients_.book->program().errText()
            << clients_.glintor->states();
        phase("every client reads");
        clients_.runFor(3000ms);
    }

    void strikeFaults()
    {
        for (Fault &fault : router_.faults()) {
            FaultWindow window;
            phase(fault.name);
            window.start = Clock::now();
            fault.strike();
            clients_.runFor(fault.down);
            ASSERT_TRUE(fault.mend()) << fault.name << ": the router did not come back\n" << router_.logText();
            window.end = Clock::now();
            // Waits for the clients to read on; one that does not is told at
            // the end, by what it holds.
            phase("the router is back");
            clients_.runUntil([&] { return clients_.recordsAfter(window.end); }, 60s);
            phase("every client reads again, or 60 s passed");
            clients_.runFor(3000ms);
            windows_.emplace_back(fault.name, window);
        }
    }

    void readReplays()
    {
        ASSERT_TRUE(feed_.stop()) << feed_.logText();
        stopped_ = Clock::now();
        replay_ = replayOf(router_.replayAddresses(), {"stream", "DEMO_TRADES", "--mode", "snapshot"}).tables;
        ASSERT_FALSE(replay_.empty());
        book_ = replayOf(router_.replayAddresses(),
                         {"book", "DEMO_ORDLOG", "--snapshot", "DEMO_ORDBOOK", "--until-online"})
                    .book;
        ASSERT_FALSE(book_.empty());
        ladders_ = laddersOf(book_);
        // The feed writes its book and its trades alike: the book's streams
        // and the trades stream must tell of the same live orders.
        EXPECT_EQ(booksDifference(book_, bookOfTrades(replay_), 5, {"the book's streams", "DEMO_TRADES"}), "")
            << "a fresh book (DEMO_ORDBOOK with DEMO_ORDLOG) against the live orders of DEMO_TRADES";
        phase("the feed stopped and the replays are read");
    }

    // A client has settled once it holds what it should, or once it has
    // been quiet for a while without being down: then nothing more will
    // come and what it holds is its final word.
    void settle()
    {
        auto settled = atMostEvery(500ms, [&] {
            const auto quiet = Clock::now() - kQuiet;
            auto cliSettled = [&](const CliReader &cli, bool same) {
                return same || (!cli.records().anyAfter(quiet) && !cli.downs().anyAfter(cli.records().last()));
            };
            return cliSettled(*clients_.stream,
                              tablesDifference(clients_.stream->stream().tables(), replay_, 1).empty()) &&
                   cliSettled(*clients_.book, booksDifference(clients_.book->book().orders(), book_, 1).empty()) &&
                   ((keysDifference(clients_.glintor->trades(), replay_, 1).empty() &&
                     laddersDifference(clients_.glintor->book(), ladders_, 1).empty()) ||
                    (!clients_.glintor->records().anyAfter(quiet) &&
                     (clients_.glintor->everyStreamOnline() || Clock::now() > stopped_ + kRetried)));
        });
        clients_.runUntil(settled, 90s);
        phase("every client settled");
    }

    void checkCommandLine()
    {
        EXPECT_EQ(tablesDifference(clients_.stream->stream().tables(), replay_), "")
            << "morva stream, " << clients_.stream->opens() << " opens; its stderr:\n"
            << clients_.stream->program().errText();
        EXPECT_EQ(clients_.stream->stream().disorder(), 0u)
            << "morva stream repeated or reordered: " << clients_.stream->stream().firstDisorder();
        EXPECT_EQ(booksDifference(clients_.book->book().orders(), book_), "")
            << "morva book, " << clients_.book->opens() << " opens; its stderr:\n"
            << clients_.book->program().errText();
        for (CliReader *cli : {clients_.stream.get(), clients_.book.get()}) {
            EXPECT_EQ(cli->unreadable(), 0u) << "lines that are not JSON";
            EXPECT_EQ(cli->program().interrupt(), 0) << cli->program().errText();
        }
    }

    void checkGlintor()
    {
        GlintorClient &glintor = *clients_.glintor;
        EXPECT_EQ(glintor.openWindows(), glintor.windowsOpened()) << "Glintor: table windows shown after the faults";
        EXPECT_EQ(keysDifference(glintor.trades(), replay_), "")
            << "Glintor: DEMO_TRADES; " << glintor.states() << "\nits last log lines:\n" << glintor.logTail();
        EXPECT_EQ(laddersDifference(glintor.book(), ladders_), "") << "Glintor: the order book";
        const ShownTables live = glintor.trades();
        std::string why;
        const ShownTables fresh = glintor.freshTrades(replay_, 60s, why);
        EXPECT_EQ(why, "");
        phase("Glintor read the stream afresh");
        EXPECT_EQ(shownDifference(live, fresh), "") << "Glintor: DEMO_TRADES cell by cell";
    }

    void noteTimes(FaultTable &table)
    {
        for (const auto &[fault, window] : windows_) {
            const auto stalled = pauseSeen(clients_.steps, window);
            auto note = [&](const std::string &client, const Moments &records, const Moments &downs) {
                const auto pause = pauseSeen(records, window);
                const auto shown = disconnectShown(downs, window, 30000ms);
                table.add(fault, client, pause, shown);
                EXPECT_TRUE(shown && *shown <= kDisconnectBound + kObservationLag)
                    << client << ", " << fault << ": \"disconnected\" showed "
                    << (shown ? "after " + std::to_string(shown->count()) + " ms" : "not within 30 s")
                    << "; the longest step of the event loop (Glintor's) was " << (stalled ? stalled->count() : -1)
                    << " ms";
            };
            note("morva stream", clients_.stream->records(), clients_.stream->downs());
            note("morva book", clients_.book->records(), clients_.book->downs());
            note("Glintor", clients_.glintor->records(), clients_.glintor->downs());
        }
    }

    Router &router_;
    const Clock::time_point begun_ = Clock::now();
    morva::test::FeedProcess feed_;
    Clients clients_;
    std::vector<std::pair<std::string, FaultWindow>> windows_;
    Clock::time_point stopped_;
    Tables replay_;
    BookOrders book_;
    Ladders ladders_;
};

class EndToEndTest : public ::testing::Test {
protected:
    void runAll(const std::function<std::unique_ptr<Router>()> &makeRouter)
    {
        FaultTable table;
        const int runs = runsWanted();
        for (int run = 1; run <= runs && !HasFatalFailure(); ++run) {
            SCOPED_TRACE("run " + std::to_string(run) + " of " + std::to_string(runs));
            std::unique_ptr<Router> router = makeRouter();
            FaultRun(*router).run(table);
        }
        std::cout << "\n" << table.text() << std::flush;
    }

    glintor::testing::WorkFolder folder_;
};

TEST_F(EndToEndTest, RouterRestartAndHang)
{
    runAll([] { return std::make_unique<SingleRouter>(); });
}

TEST_F(EndToEndTest, ClusterLosesTheClientsOwnNode)
{
    runAll([] { return std::make_unique<ClusterRouter>(); });
}

} // namespace
} // namespace endtoend
