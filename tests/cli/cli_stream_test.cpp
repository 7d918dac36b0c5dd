// morva stream and morva book against the demo feed: what each format
// prints, where a saved state or a start revision makes the next run begin,
// and the events around the records.
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "cli/cli_run.h"
#include "feed/nats_session.h"
#include "repl/stream_layout.h"

namespace cli_test {
namespace {

using nlohmann::json;

class CliStreamTest : public CliTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startFeed()); }

    // The router's port in the name keeps tests that run side by side apart. It is known only once
    // the router has started, and the test that uses the file removes it itself.
    std::string stateFile() const
    {
        return (std::filesystem::temp_directory_path() / ("morva-state-" + std::to_string(server_.port()))).string();
    }
};

// Record lines are the ones with a table; the rest are events.
std::vector<json> records(const std::vector<json> &lines)
{
    std::vector<json> result;
    for (const json &line : lines)
        if (line.contains("table"))
            result.push_back(line);
    return result;
}

// The names stay in the order they were printed; callers rely on this when they look at the first,
// the last and the last but one.
std::vector<std::string> events(const std::vector<json> &lines)
{
    std::vector<std::string> result;
    for (const json &line : lines)
        if (line.contains("event"))
            result.push_back(line["event"]);
    return result;
}

TEST_F(CliStreamTest, JsonLinesCarryTypedFieldsAndTheEventsAroundThem)
{
    Outcome run = runCli({"stream", url(), "DEMO_TRADES", "--until-online", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<json> lines = jsonLines(run.out);
    std::vector<std::string> seen = events(lines);
    // This has to be fatal, because the index size() - 2 below would wrap round on a shorter list.
    ASSERT_GE(seen.size(), 3u) << run.out;
    EXPECT_EQ(seen[seen.size() - 2], "online");
    EXPECT_EQ(seen.back(), "close");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "open"), seen.end());

    std::vector<json> data = records(lines);
    ASSERT_FALSE(data.empty()) << run.out;
    for (const json &record : data) {
        ASSERT_TRUE(record["table"] == "orders" || record["table"] == "deals") << record;
        const json &fields = record["fields"];
        // The revision and action at the top of a record repeat two of its fields, so the copies
        // must agree.
        EXPECT_EQ(record["rev"], fields["replRev"]);
        EXPECT_EQ(record["action"], fields["replAct"]);
        EXPECT_TRUE(fields["replID"].is_number_integer());
        // The price has to be a JSON number with a fraction part, not a string and not an integer,
        // whatever its value.
        EXPECT_TRUE(fields["price"].is_number_float()) << record;
        EXPECT_TRUE(fields["isin"].is_string());
        // The time must have exactly three digits of milliseconds, as in 2024/01/31 10:00:00.000.
        EXPECT_TRUE(std::regex_match(fields["moment"].get<std::string>(),
                                     std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3})")))
            << fields["moment"];
        // The amount is looked at only in deals; for orders the test asks nothing of it.
        if (record["table"] == "deals") {
            EXPECT_TRUE(fields["amount"].is_number()) << record;
        }
    }
    EXPECT_TRUE(run.err.empty()) << "without --log the library's lines stay out of stderr: " << run.err;
}

TEST_F(CliStreamTest, EachFormatPrintsOneLinePerRecord)
{
    struct Case {
        std::string format;
        std::string recordLine; // a regular expression for every record line
    };
    // The third format is a template. A field the record does not have prints as nothing and a
    // doubled percent sign prints as one, so a line may read deals|120|0|DEMO00000001||100%.
    const Case cases[] = {
        {"text", R"((orders|deals) \d+ replID=\d+ replRev=\d+ replAct=\d+ isin=\w{12} .*)"},
        {"csv", R"((orders|deals),\d+,\d+,\d+,\d+,\w{12},.*)"},
        {"%{table}|%{rev}|%{action}|%{field:isin}|%{field:nothere}|100%%",
         R"((orders|deals)\|\d+\|\d+\|\w{12}\|\|100%)"},
    };
    for (const Case &c : cases) {
        Outcome run = runCli({"stream", url(), "DEMO_TRADES", "--count", "5", "--format", c.format});
        ASSERT_EQ(run.exitCode, 0) << c.format << run.err;
        int recordLines = 0;
        for (const std::string &line : lines(run.out)) {
            // Lines that start with "# " and the CSV header are no records. They are passed over
            // because --count 5 is checked against records, not against lines.
            if (line.rfind("# ", 0) == 0 || line.rfind("table,rev,", 0) == 0)
                continue;
            // regex_match has to cover the whole line, so stray text before or after a record
            // fails too.
            EXPECT_TRUE(std::regex_match(line, std::regex(c.recordLine))) << c.format << ": " << line;
            ++recordLines;
        }
        EXPECT_EQ(recordLines, 5) << c.format << ":\n" << run.out;
    }
}

TEST_F(CliStreamTest, AFormatThatCannotBeUsedIsAUsageError)
{
    // Three ways to be wrong: a name that is no format, a field named without the "field:" prefix,
    // and a brace that is never closed.
    for (const std::string format : {"xml", "%{table} %{price}", "%{table"}) {
        Outcome run = runCli({"stream", url(), "DEMO_TRADES", "--format", format});
        EXPECT_EQ(run.exitCode, 2) << format;
        EXPECT_NE(run.err.find("--format"), std::string::npos) << run.err;
    }
}

// A run stopped by Ctrl+C saves its resume state; the next run continues
// after the last record each table delivered.
TEST_F(CliStreamTest, SavedStateAfterCtrlCResumesAfterTheLastRecords)
{
    CliRun first;
    first.start({"stream", url(), "DEMO_TRADES", "--format", "json", "--save-state", stateFile()});
    // Waiting for 20 records makes sure the interrupt comes when there is a position to save. The
    // output is read while it grows, which works because jsonLines leaves out an unfinished last
    // line.
    ASSERT_TRUE(morva::test::waitUntil([&] { return records(jsonLines(first.outSoFar())).size() >= 20; }))
        << first.outSoFar();
    first.interrupt();
    Outcome stopped = first.wait();
    ASSERT_EQ(stopped.exitCode, 0) << stopped.err;
    ASSERT_TRUE(std::filesystem::exists(stateFile()));
    std::map<std::string, int64_t> lastRevision;
    // Later records overwrite earlier ones, which leaves the last revision printed for each table.
    for (const json &record : records(jsonLines(stopped.out)))
        lastRevision[record["table"]] = record["rev"];
    // An interrupted run still has to finish its output with the close event.
    ASSERT_EQ(events(jsonLines(stopped.out)).back(), "close");

    Outcome resumed =
        runCli({"stream", url(), "DEMO_TRADES", "--from-state", stateFile(), "--count", "20", "--format", "json"});
    // Removed before the checks on the second run, so that a failure there leaves no state file
    // behind.
    std::filesystem::remove(stateFile());
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    std::vector<json> next = records(jsonLines(resumed.out));
    ASSERT_EQ(next.size(), 20u);
    // Revisions are compared within a table only. A table the first run did not print counts from
    // 0 here.
    for (const json &record : next)
        EXPECT_GT(record["rev"].get<int64_t>(), lastRevision[record["table"]]) << record;
}

TEST_F(CliStreamTest, StartRevisionAndTableFilterPickTheFirstRecord)
{
    Outcome all = runCli({"stream", url(), "DEMO_TRADES", "--tables", "deals", "--count", "3", "--format", "json"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    std::vector<json> deals = records(jsonLines(all.out));
    ASSERT_EQ(deals.size(), 3u);
    // The middle one of three deals is the start, so the next run must both skip a record and have
    // one to follow. With revisions 10, 11 and 14, starting at 11 has to give 11 and 14: the start
    // itself is included.
    int64_t second = deals[1]["rev"];

    Outcome from = runCli({"stream", url(), "DEMO_TRADES", "--tables", "deals", "--from-rev",
                           "deals=" + std::to_string(second), "--count", "2", "--format", "json"});
    ASSERT_EQ(from.exitCode, 0) << from.err;
    std::vector<json> later = records(jsonLines(from.out));
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0]["rev"], second);
    EXPECT_EQ(later[1]["rev"], deals[2]["rev"]);
    for (const json &record : later)
        EXPECT_EQ(record["table"], "deals");

    // A table without "=revision" is a usage error.
    EXPECT_EQ(runCli({"stream", url(), "DEMO_TRADES", "--from-rev", "deals"}).exitCode, 2);
}

TEST_F(CliStreamTest, BookJoinsTheSnapshotWithTheLog)
{
    // With --log std the library's lines go to stderr, so stdout must still parse as JSON line by
    // line.
    Outcome run = runCli({"book", url(), "DEMO_ORDLOG", "--snapshot", "DEMO_ORDBOOK", "--until-online", "--format",
                          "json", "--log", "std"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<json> lines = jsonLines(run.out);
    std::vector<std::string> seen = events(lines);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "open");
    EXPECT_EQ(seen[seen.size() - 2], "online");
    // One run yields tables from both streams, so a record may come from any of these three.
    for (const json &record : records(lines))
        EXPECT_TRUE(record["table"] == "orders" || record["table"] == "info" || record["table"] == "orders_log")
            << record;
    EXPECT_NE(run.err.find("morva.listener"), std::string::npos) << "--log std shows the library's lines";
}

// A book reads two streams; what either refuses counts.
TEST_F(CliStreamTest, BookCountsWhatBothOfItsStreamsRefuse)
{
    // A session of the test's own writes to the streams directly, since the messages have to be
    // ones the feed would not produce.
    w6::feed::NatsSession session;
    ASSERT_TRUE(session.connect(server_.url(), "rogue_writer"));
    const char garbage[] = "garbage";
    for (const char *stream : {"DEMO_ORDBOOK", "DEMO_ORDLOG"}) {
        jsPubAck *ack = nullptr;
        jsErrCode jerr = static_cast<jsErrCode>(0);
        std::string subject = w6::repl::recordSubject(stream, 0, 900000);
        // 7 is the length of "garbage" without its closing zero. js_Publish returns after the
        // server's acknowledgement, so both messages are stored before the book starts reading.
        ASSERT_EQ(js_Publish(&ack, session.jetStream(), subject.c_str(), garbage, 7, nullptr, &jerr), NATS_OK)
            << subject;
        // The acknowledgement is allocated by the NATS library and has to be freed by the caller.
        jsPubAck_Destroy(ack);
    }
    Outcome run = runCli({"book", url(), "DEMO_ORDLOG", "--snapshot", "DEMO_ORDBOOK", "--until-online", "--format",
                          "json"});
    // Refused messages are reported but do not make the run fail.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> seen = events(jsonLines(run.out));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "refused"), seen.end()) << run.out;
    // One bad message went into each stream, so a total of 2 shows that both were counted; a count
    // of one stream alone would say 1.
    EXPECT_NE(run.err.find("morva: 2 messages of the stream refused, the first: message "), std::string::npos)
        << run.err;
}

} // namespace
} // namespace cli_test
