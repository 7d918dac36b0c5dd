// morva stream, book and status through a router that is killed and started
// again on the same port and store: they say on stderr that it is down, read
// on from where their output stopped, and what they printed matches a fresh
// snapshot of the stream, record for record.
#include <map>
#include <thread>

#include "cli/cli_run.h"

namespace cli_test {
namespace {

using nlohmann::json;

struct Key {
    std::string table;
    int64_t replId;
    auto operator<=>(const Key &) const = default;
};

// The newest version of every record the lines hold, by table and replID.
std::map<Key, json> newestRecords(const std::vector<json> &lines)
{
    std::map<Key, json> newest;
    for (const json &line : lines)
        if (line.contains("table"))
            newest[{line["table"], line["fields"]["replID"]}] = line;
    return newest;
}

size_t recordCount(const std::string &out)
{
    size_t count = 0;
    for (const json &line : jsonLines(out))
        count += line.contains("table");
    return count;
}

// Waits until the output has not grown for two seconds.
void waitQuiet(const CliRun &run)
{
    std::string before = run.outSoFar();
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::string now = run.outSoFar();
        if (now == before)
            return;
        before = now;
    }
    FAIL() << "the output kept growing";
}

class CliRecoveryTest : public CliTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startFeed()); }

    // Kills the router once `run` printed `records` records, waits until it
    // says so, and starts the router again.
    void restartRouterUnder(const CliRun &run, size_t records)
    {
        ASSERT_TRUE(morva::test::waitUntil([&] { return recordCount(run.outSoFar()) >= records; }))
            << run.errSoFar();
        server_.kill();
        ASSERT_TRUE(morva::test::waitUntil([&] { return run.errSoFar().find("is down") != std::string::npos; }))
            << run.errSoFar();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(server_.start()) << server_.logText();
    }
};

TEST_F(CliRecoveryTest, StreamReadsOnAfterARouterRestartWithNothingLostOrRepeated)
{
    CliRun stream;
    stream.start({"stream", url(), "DEMO_TRADES", "--format", "json"});
    ASSERT_NO_FATAL_FAILURE(restartRouterUnder(stream, 50));
    size_t atRestart = recordCount(stream.outSoFar());
    ASSERT_TRUE(morva::test::waitUntil([&] { return recordCount(stream.outSoFar()) >= atRestart + 50; },
                                       std::chrono::seconds(60)))
        << stream.errSoFar();
    ASSERT_TRUE(feed_.stop()) << feed_.logText();
    ASSERT_NO_FATAL_FAILURE(waitQuiet(stream));
    stream.interrupt();
    Outcome streamed = stream.wait();
    ASSERT_EQ(streamed.exitCode, 0) << streamed.err;

    std::vector<json> lines = jsonLines(streamed.out);
    std::map<std::string, int64_t> lastRevision;
    for (const json &line : lines) {
        if (!line.contains("table"))
            continue;
        int64_t rev = line["rev"];
        auto last = lastRevision.find(line["table"]);
        EXPECT_TRUE(last == lastRevision.end() || rev > last->second) << "repeated or out of order: " << line;
        lastRevision[line["table"]] = rev;
    }
    Outcome snapshot = runCli({"stream", url(), "DEMO_TRADES", "--mode", "snapshot", "--format", "json"});
    ASSERT_EQ(snapshot.exitCode, 0) << snapshot.err;
    std::map<Key, json> expected = newestRecords(jsonLines(snapshot.out));
    std::map<Key, json> printed = newestRecords(lines);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(printed.size(), expected.size());
    for (const auto &[key, record] : expected) {
        auto found = printed.find(key);
        ASSERT_NE(found, printed.end()) << "never printed: " << record;
        EXPECT_EQ(found->second, record);
    }
}

TEST_F(CliRecoveryTest, BookAndStatusComeBackAndNoReconnectEndsOnTheLoss)
{
    CliRun book;
    book.start({"book", url(), "DEMO_ORDLOG", "--snapshot", "DEMO_ORDBOOK", "--format", "json"});
    CliRun status;
    status.start({"status", url(), "--format", "json"});
    CliRun once;
    once.start({"stream", url(), "DEMO_TRADES", "--format", "json", "--no-reconnect"});
    auto routerUps = [&] {
        size_t count = 0;
        for (const json &line : jsonLines(status.outSoFar()))
            count += line["event"] == "router-up";
        return count;
    };
    ASSERT_TRUE(morva::test::waitUntil([&] { return routerUps() >= 1; })) << status.outSoFar();
    ASSERT_TRUE(morva::test::waitUntil([&] { return recordCount(once.outSoFar()) >= 1; })) << once.errSoFar();
    ASSERT_NO_FATAL_FAILURE(restartRouterUnder(book, 10));

    Outcome ended = once.wait();
    EXPECT_EQ(ended.exitCode, 1) << ended.err;
    EXPECT_NE(ended.err.find("the stream DEMO_TRADES"), std::string::npos) << ended.err;

    // The book opens again and, as after any open, delivers the whole book.
    auto opens = [&] {
        size_t count = 0;
        for (const json &line : jsonLines(book.outSoFar()))
            count += line.value("event", "") == "open";
        return count;
    };
    ASSERT_TRUE(morva::test::waitUntil([&] { return opens() >= 2; }, std::chrono::seconds(60))) << book.errSoFar();
    EXPECT_NE(book.errSoFar().find("is down"), std::string::npos) << book.errSoFar();
    ASSERT_TRUE(morva::test::waitUntil([&] { return routerUps() >= 2; }, std::chrono::seconds(60)))
        << status.outSoFar() << status.errSoFar();
    book.interrupt();
    status.interrupt();
    EXPECT_EQ(book.wait().exitCode, 0);
    EXPECT_EQ(status.wait().exitCode, 0);
}

} // namespace
} // namespace cli_test
