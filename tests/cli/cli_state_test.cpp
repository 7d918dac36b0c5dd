// Where `morva stream` stands when its output fails, and which state files it
// takes: the saved state stands at the last record written whole, a full
// disk or a closed pipe ends the run with rc 5, and a state file of another
// stream, or one that is no state at all, is refused.
#include <map>
#include <sstream>
#include <thread>

#include "cli/cli_run.h"

namespace cli_test {
namespace {

using nlohmann::json;

std::vector<std::pair<std::string, int64_t>> recordRevisions(const std::string &out)
{
    std::vector<std::pair<std::string, int64_t>> revisions;
    for (const json &line : jsonLines(out))
        if (line.contains("table"))
            revisions.emplace_back(line["table"], line["rev"]);
    return revisions;
}

// The "last <table> <revision>" lines of a state file.
std::map<std::string, int64_t> lastRevisions(const std::string &stateText)
{
    std::map<std::string, int64_t> last;
    std::istringstream in(stateText);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key, table;
        int64_t revision = 0;
        if (words >> key >> table >> revision && key == "last")
            last[table] = revision;
    }
    return last;
}

// The lines of `text` up to its last newline: a line cut short is left out.
std::string wholeLines(const std::string &text)
{
    return text.substr(0, text.rfind('\n') + 1);
}

class CliStateTest : public CliTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startFeed()); }

    // Stops the feed once the stream holds some records, so that every read
    // sees the same snapshot.
    void freezeStream()
    {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_TRUE(feed_.stop()) << feed_.logText();
    }
};

// An output file that may grow to 8 KiB takes part of the snapshot; the run
// that goes on from the saved state prints exactly the rest.
TEST_F(CliStateTest, AFailingWriteSavesTheStateAtTheLastRecordWrittenWhole)
{
    ASSERT_NO_FATAL_FAILURE(freezeStream());
    Outcome whole = runCli({"stream", url(), "DEMO_TRADES", "--mode", "snapshot", "--format", "json"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_GT(whole.out.size(), 16u * 1024) << "the snapshot must outgrow the limit";

    TempFile state, output;
    Outcome limited = runShell("ulimit -f 8; trap '' XFSZ; exec \"$MORVA\" stream " + url() +
                               " DEMO_TRADES --mode snapshot --format json --save-state " + state.path() + " > " +
                               output.path());
    EXPECT_EQ(limited.exitCode, 5) << limited.err;
    EXPECT_NE(limited.err.find("writing the output: File too large"), std::string::npos) << limited.err;
    std::string written = wholeLines(output.text());
    std::vector<std::pair<std::string, int64_t>> first = recordRevisions(written);
    ASSERT_FALSE(first.empty());
    std::map<std::string, int64_t> lastWritten;
    for (const auto &[table, rev] : first)
        lastWritten[table] = rev;
    EXPECT_EQ(lastRevisions(state.text()), lastWritten) << state.text();

    Outcome rest = runCli({"stream", url(), "DEMO_TRADES", "--mode", "snapshot", "--format", "json", "--from-state",
                           state.path()});
    ASSERT_EQ(rest.exitCode, 0) << rest.err;
    std::vector<std::pair<std::string, int64_t>> joined = first;
    for (const auto &revision : recordRevisions(rest.out))
        joined.push_back(revision);
    EXPECT_EQ(joined, recordRevisions(whole.out));
}

TEST_F(CliStateTest, AFullDiskOrAClosedPipeEndsTheRunWithRc5)
{
    TempFile state;
    Outcome full = runShell("exec \"$MORVA\" stream " + url() + " DEMO_TRADES --format json > /dev/full");
    EXPECT_EQ(full.exitCode, 5) << full.err;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;

    // Without SIGPIPE ignored the tool would die unsaved; with it ignored
    // and unchecked it would read on for ever.
    Outcome piped = runShell("{ \"$MORVA\" stream " + url() + " DEMO_TRADES --format json --save-state " +
                             state.path() + "; echo \"rc=$?\" >&2; } | head -n 5");
    EXPECT_NE(piped.err.find("rc=5"), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("Broken pipe"), std::string::npos) << piped.err;
    std::map<std::string, int64_t> saved = lastRevisions(state.text());
    ASSERT_FALSE(saved.empty()) << state.text();
    for (const auto &[table, rev] : recordRevisions(piped.out))
        EXPECT_LE(rev, saved[table]) << table;
}

TEST_F(CliStateTest, AStateFileOfAnotherStreamOrOfNoStreamIsRefused)
{
    TempFile trades;
    Outcome saved = runCli({"stream", url(), "DEMO_TRADES", "--until-online", "--save-state", trades.path()});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    std::string replstate;
    std::istringstream lines(trades.text());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("replstate ", 0) == 0)
            replstate = line.substr(10);
    ASSERT_FALSE(replstate.empty()) << trades.text();

    TempFile olderForm(replstate + "\n"), garbage("hello world\n"), unnamed("morva-state 1\nlast orders 5\n");
    struct Case {
        std::string stream;
        std::string file;
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {"DEMO_ORDLOG", trades.path(), 2, "is the state of the stream DEMO_TRADES, not of DEMO_ORDLOG"},
        {"DEMO_TRADES", "/dev/zero", 2, "is larger than"},
        {"DEMO_TRADES", garbage.path(), 2, "holds no resume state"},
        {"DEMO_TRADES", unnamed.path(), 2, "names no stream"},
        {"DEMO_TRADES", trades.path() + ".none", 2, "cannot read"},
        {"DEMO_TRADES", olderForm.path(), 0, ""}, // the form before files named their stream
        {"DEMO_TRADES", trades.path(), 0, ""},
    };
    for (const Case &c : cases) {
        Outcome run = runCli({"stream", url(), c.stream, "--from-state", c.file, "--count", "1"});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.file << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace cli_test
