// morva scheme, status and config, and what every subcommand shares: the
// version, usage errors and --log FILE.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cli/cli_run.h"

namespace cli_test {
namespace {

using nlohmann::json;

// Returns the first element of the array `list` whose "name" equals `name`, or null when none has
// it, so callers assert on the result before they dereference it. The pointer leads into `list`
// itself: the parsed document has to stay alive and unchanged while it is used. Elements need a
// "name" key, since operator[] on a const json cannot add a missing one.
const json *named(const json &list, const std::string &name)
{
    for (const json &item : list)
        if (item["name"] == name)
            return &item;
    return nullptr;
}

TEST_F(CliTest, SchemeOfAServiceAndOfAStreamAsJson)
{
    ASSERT_NO_FATAL_FAILURE(startFeed());
    Outcome service = runCli({"scheme", url(), "service", "demo_orders", "--format", "json"});
    ASSERT_EQ(service.exitCode, 0) << service.err;
    json orders = json::parse(service.out);
    EXPECT_EQ(orders["service"], "demo_orders");
    const json *add = named(orders["messages"], "AddOrder");
    ASSERT_NE(add, nullptr) << service.out;
    EXPECT_EQ((*add)["id"], 100);
    // The hints are one string, so the test looks for request=1 inside it and lets other hints
    // stand beside it.
    EXPECT_NE((*add)["hints"].get<std::string>().find("request=1"), std::string::npos);
    const json *price = named((*add)["fields"], "price");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ((*price)["type"], "d16.5");
    EXPECT_EQ((*price)["size"], 11);
    EXPECT_EQ((*price)["offset"], 14);

    Outcome stream = runCli({"scheme", url(), "stream", "DEMO_TRADES", "--format", "json"});
    ASSERT_EQ(stream.exitCode, 0) << stream.err;
    json trades = json::parse(stream.out);
    const json *table = named(trades["messages"], "orders");
    ASSERT_NE(table, nullptr) << stream.out;
    const json *index = named((*table)["indexes"], "IDX_ISIN");
    ASSERT_NE(index, nullptr) << stream.out;
    // The size is asserted first because the next lines index elements 0 and 1. They compare whole
    // objects, so an additional key or a changed field order fails too.
    ASSERT_EQ((*index)["fields"].size(), 2u);
    EXPECT_EQ((*index)["fields"][0], (json{{"field", "isin"}, {"sort", "asc"}}));
    EXPECT_EQ((*index)["fields"][1], (json{{"field", "moment"}, {"sort", "desc"}}));

    Outcome text = runCli({"scheme", url(), "service", "demo_orders"});
    ASSERT_EQ(text.exitCode, 0);
    // The text form has to give the same type, size and offset as the JSON form did above.
    EXPECT_NE(text.out.find("  price d16.5  size 11, offset 14"), std::string::npos) << text.out;

    EXPECT_EQ(runCli({"scheme", url(), "stream", "NO_SUCH_STREAM", "--wait", "5000"}).exitCode, 4);
}

// The system listener reports the connection and the router, and the
// router's end as it happens.
TEST_F(CliTest, StatusFollowsTheRouter)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    CliRun status;
    status.start({"status", url(), "--format", "json"});
    // Parses the whole output again on each call and returns the event names in the order printed.
    // It can therefore be polled while the program runs, and the list grows from one call to the
    // next.
    auto eventsSoFar = [&] {
        std::vector<std::string> seen;
        for (const json &line : jsonLines(status.outSoFar()))
            seen.push_back(line["event"]);
        return seen;
    };
    // Waiting for two events makes the indexes 0 and 1 below valid; a timeout ends the test here.
    ASSERT_TRUE(morva::test::waitUntil([&] { return eventsSoFar().size() >= 2; })) << status.outSoFar();
    std::vector<std::string> first = eventsSoFar();
    EXPECT_EQ(first[0], "connection-opened");
    EXPECT_EQ(first[1], "router-up");
    EXPECT_FALSE(jsonLines(status.outSoFar())[1]["node"].get<std::string>().empty());

    server_.kill();
    ASSERT_TRUE(morva::test::waitUntil([&] { return eventsSoFar().size() >= 3; })) << status.outSoFar();
    std::vector<std::string> after = eventsSoFar();
    // The loss of the router may be noticed first as either event, so only the third one is
    // checked, and both names pass.
    EXPECT_TRUE(after[2] == "router-down" || after[2] == "connection-closed") << after[2];
    status.interrupt();
    EXPECT_EQ(status.wait().exitCode, 0);
}

TEST_F(CliTest, ConfigGetAndBrowse)
{
    // The process id in the name keeps test processes that run at the same time from sharing a
    // file.
    std::string ini = (std::filesystem::temp_directory_path() / ("morva-cli-" + std::to_string(getpid()) + ".ini"));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(ini) << "[demo]\ngreeting=hello\nwho=${demo.greeting} world\n[other]\nkey=1\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    // References are expanded only when browse is given a pattern: demo.* turns ${demo.greeting}
    // world into hello world, while get and browse of the single key demo.who print the raw value.
    // A missing key gives exit code 4 and no output, unless --default supplies a value.
    const Case cases[] = {
        {{"get", "demo.who"}, 0, "demo.who=${demo.greeting} world\n"},
        {{"browse", "demo.who"}, 0, "demo.who=${demo.greeting} world\n"}, // one key: not expanded
        {{"browse", "demo.*"}, 0, "demo.greeting=hello\ndemo.who=hello world\n"},
        {{"get", "demo.missing", "--default", "spare"}, 0, "demo.missing=spare\n"},
        {{"get", "demo.missing"}, 4, ""},
        {{"browse", "nothing.*"}, 4, ""},
        {{"get", "demo.greeting", "--format", "json"}, 0, "{\"key\":\"demo.greeting\",\"value\":\"hello\"}\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"config", "--file", ini};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome run = runCli(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[1];
    }
    EXPECT_EQ(runCli({"config", "--file", ini + ".none", "get", "demo.who"}).exitCode, 4);
    std::filesystem::remove(ini);
}

// A long chain of ${} references keeps the library busy in one call; Ctrl+C
// still ends the program at once.
TEST_F(CliTest, ConfigStopsOnCtrlC)
{
    // Each key refers to the next: k0=${demo.k1}x and so on up to k19999=${demo.k20000}x, with
    // k20000=end closing the chain. Expanded, k19999 is endx, and k0 would be end followed by
    // 20000 x's.
    std::string ini = "[demo]\n";
    for (int i = 0; i < 20000; ++i)
        ini += "k" + std::to_string(i) + "=${demo.k" + std::to_string(i + 1) + "}x\n";
    TempFile chain(ini + "k20000=end\n");
    CliRun config;
    config.start({"config", "--file", chain.path(), "browse", "demo.*"});
    // The pause lets the program start and get into the expansion, so that the interrupt arrives
    // during the work.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto interrupted = std::chrono::steady_clock::now();
    config.interrupt();
    // The wait allows more than the 10 seconds checked below, so a slow stop shows up as a failed
    // time check.
    config.wait(std::chrono::seconds(30));
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(10));
}

TEST_F(CliTest, VersionAndUsage)
{
    Outcome version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(version.out.rfind("morva ", 0), 0u) << version.out;

    // In order: no subcommand, a missing argument, a bad option value and an unknown option. All
    // are usage errors with exit code 2, and the third gets it although its arguments name a
    // service address.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {}, {"stream"}, {"stream", "w6tcp://127.0.0.1:1", "S", "--mode", "sometimes"}, {"post", "--no-such"}}) {
        Outcome run = runCli(args);
        EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]) << run.err;
        EXPECT_FALSE(run.err.empty());
    }
    Outcome help = runCli({"post", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit codes:"), std::string::npos) << help.out;

}

TEST_F(CliTest, LogFileTakesTheLibraryLinesAndStderrKeepsTheErrors)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    std::string log = (std::filesystem::temp_directory_path() / ("morva-cli-" + std::to_string(getpid()) + ".log"));
    Outcome run = runCli({"scheme", url(), "stream", "NO_SUCH_STREAM", "--log", log, "--wait", "3000"});
    EXPECT_NE(run.exitCode, 0);
    std::ifstream in(log);
    // The extra parentheses keep this from being parsed as a function declaration. The iterators
    // copy the file unchanged, whitespace included; if no log was written the text is empty and
    // the first search below fails.
    std::string logText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    EXPECT_NE(logText.find("morva.listener"), std::string::npos) << logText;
    // The library's lines belong in the log alone, while the program's own error still reaches
    // stderr.
    EXPECT_EQ(run.err.find("morva.listener"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("morva: the stream NO_SUCH_STREAM"), std::string::npos) << run.err;
}

} // namespace
} // namespace cli_test
