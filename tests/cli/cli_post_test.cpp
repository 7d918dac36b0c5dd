// morva post against the demo feed's order service: the reply as JSON and
// as the library's dump, a series with its latency summary, values and
// names the service's scheme does not take, and a service that is gone.
#include <thread>

#include "cli/cli_run.h"

namespace cli_test {
namespace {

using nlohmann::json;

// A router or feed that fails to start is a fatal failure in SetUp, so the test body does not run
// against a missing service.
class CliPostTest : public CliTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startFeed()); }

    // The fixed part is a complete order; `more` goes after the fields and carries the options.
    // With an empty `more` there is no --reply, which makes the post one-way.
    std::vector<std::string> addOrder(std::vector<std::string> more) const
    {
        std::vector<std::string> args{"post",     url(),    "demo_orders", "AddOrder", "isin=DEMO00000001",
                                      "side=1",   "price=101.25", "qty=7", "client=cli"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(CliPostTest, ReplyIsPrintedAsJsonAndAsDump)
{
    Outcome run = runCli(addOrder({"--reply", "--output", "json"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<json> replies = jsonLines(run.out);
    ASSERT_EQ(replies.size(), 1u) << run.out;
    EXPECT_EQ(replies[0]["message"], "AddOrderReply");
    EXPECT_EQ(replies[0]["user_id"], 1);
    EXPECT_EQ(replies[0]["fields"]["code"], 0);
    EXPECT_EQ(replies[0]["fields"]["message"], "accepted");
    EXPECT_GT(replies[0]["fields"]["orderId"].get<int64_t>(), 0);

    // Without --reply the post still has to succeed, but nothing may reach stdout.
    Outcome oneWay = runCli(addOrder({}));
    EXPECT_EQ(oneWay.exitCode, 0) << oneWay.err;
    EXPECT_EQ(oneWay.out, "");

    // The two dump formats are held to the same fragments, so the user id and the reply text must
    // show up alike in both.
    for (const std::string format : {"w6binfmt", "raw"}) {
        Outcome dump = runCli(addOrder({"--reply", "--format", format}));
        ASSERT_EQ(dump.exitCode, 0) << format << dump.err;
        EXPECT_NE(dump.out.find("name='AddOrderReply', userid=1"), std::string::npos) << dump.out;
        EXPECT_NE(dump.out.find("message : 'accepted'"), std::string::npos) << dump.out;
    }
}

TEST_F(CliPostTest, SeriesReportsRepliesAndLatencyPercentiles)
{
    Outcome run = runCli(addOrder({"--reply", "--repeat", "20", "--rate", "200", "--output", "json"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<json> lines = jsonLines(run.out);
    // A series prints one summary object in place of a line for each reply, so 20 messages still
    // give one line.
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const json &summary = lines[0];
    EXPECT_EQ(summary["sent"], 20);
    EXPECT_EQ(summary["replies"], 20);
    EXPECT_EQ(summary["timeouts"], 0);
    EXPECT_EQ(summary["not_sent"], 0);
    const json &latency = summary["latency_ms"];
    EXPECT_GT(latency["p50"].get<double>(), 0);
    // The order is checked with "less or equal" because 20 samples are few: p99 and the maximum
    // may well be the same measurement.
    EXPECT_LE(latency["p50"].get<double>(), latency["p90"].get<double>());
    EXPECT_LE(latency["p90"].get<double>(), latency["p99"].get<double>());
    EXPECT_LE(latency["p99"].get<double>(), latency["max"].get<double>());
}

TEST_F(CliPostTest, FieldsAndValuesTheSchemeDoesNotTakeAreRefused)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    };
    // Code 2 is for an argument that cannot become a value: six decimals where five fit, 200 where
    // a signed byte ends at 127, month 13, 21 characters for 20, or no equals sign. Code 4 is for
    // a well-formed argument whose name the scheme lacks.
    const Case cases[] = {
        {{"price=12.345678"}, 2, "price=12.345678"}, // more places than d16.5 has
        {{"side=200"}, 2, "side=200"},               // beyond i1
        {{"stamp=2024/13/01"}, 2, "stamp"},
        {{"client=" + std::string(21, 'x')}, 2, "client"}, // longer than c20
        {{"qty"}, 2, "field=value"},
        {{"colour=red"}, 4, "no field colour"},
    };
    // addOrder is not used here, since its own price, side, qty and client would then be given
    // twice.
    for (const Case &c : cases) {
        std::vector<std::string> args{"post", url(), "demo_orders", "AddOrder"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome run = runCli(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    Outcome unknown = runCli({"post", url(), "demo_orders", "Cancel"});
    EXPECT_EQ(unknown.exitCode, 4);
    EXPECT_NE(unknown.err.find("no message Cancel"), std::string::npos) << unknown.err;
}

// The router goes away midway: the series ends with the error, but the
// outcome of every message sent before still comes first.
TEST_F(CliPostTest, ASeriesCutShortByALostRouterStillPrintsItsSummary)
{
    CliRun series;
    series.start(addOrder({"--reply", "--repeat", "400", "--rate", "40", "--timeout", "1000", "--output", "json"}));
    // 400 messages at 40 a second take about 10 seconds, so a kill after 2 seconds leaves both
    // answered messages and unsent ones.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    server_.kill();
    Outcome run = series.wait();
    EXPECT_NE(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("morva: "), std::string::npos) << run.err;
    std::vector<json> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
    const json &summary = lines[0];
    EXPECT_GT(summary["sent"].get<int>(), 0);
    EXPECT_GT(summary["not_sent"].get<int>(), 0);
    // No message may drop out of the count: with 80 sent, not_sent has to be 320, and replies and
    // timeouts together have to make 80.
    EXPECT_EQ(summary["sent"].get<int>() + summary["not_sent"].get<int>(), 400);
    EXPECT_EQ(summary["replies"].get<int>() + summary["timeouts"].get<int>(), summary["sent"].get<int>());
    EXPECT_GT(summary["replies"].get<int>(), 0);
}

TEST_F(CliPostTest, AServiceThatStoppedAnsweringIsATimeout)
{
    // Only the feed stops. The router stays up, so the tool can still connect and what is missing
    // is the reply.
    feed_.stop();
    Outcome run = runCli(addOrder({"--reply", "--timeout", "1000", "--output", "json"}));
    EXPECT_EQ(run.exitCode, 3) << run.err;
    std::vector<json> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    // The timeout is reported twice: as a JSON line on stdout for scripts and as a message on
    // stderr.
    EXPECT_EQ(lines[0]["timeout"], true);
    EXPECT_NE(run.err.find("did not come"), std::string::npos) << run.err;
}

} // namespace
} // namespace cli_test
