// What morva says when it cannot do its work, and what it never says: the
// exit code and the words follow the cause, a password or token appears in
// no output, and a text that is not UTF-8 does not break JSON output.
#include <cstring>
#include <optional>

#include "cli/cli_run.h"
#include "support/child_process.h"
#include "feed/datastream_writer.h"
#include "feed/nats_session.h"
#include "feed/record_builder.h"
#include "scheme/scheme_text.h"
#include "w6sys.h"

namespace cli_test {
namespace {

using nlohmann::json;

TEST_F(CliTest, ExitCodesAndWordsFollowTheCause)
{
    ASSERT_NO_FATAL_FAILURE(startFeed());
    std::string nobody = "w6tcp://127.0.0.1:" + std::to_string(morva::test::freeLoopbackPort());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {{"stream", url(), "NO_SUCH_STREAM"}, 4, "no such datastream"},
        {{"stream", url(), "DEMO_TRADES", "--mode", "snapshot"}, 0, ""},
        {{"--connect-timeout", "3000", "stream", nobody, "DEMO_TRADES"}, 1, "no service answers"},
        {{"status", nobody, "--count", "1"}, 1, "no service answers"},
        {{"stream", "DEMO_TRADES"}, 2, "MORVA_URL"},
        {{"scheme", url(), "table", "DEMO_TRADES"}, 2, "stream or service"},
    };
    for (const Case &c : cases) {
        Outcome run = runCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << ' ' << c.args[2] << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("did not come"), std::string::npos) << run.err;
    }
    // A stream that fails before it ever opened is not read again and again.
    Outcome table = runCli({"stream", url(), "DEMO_TRADES", "--tables", "nothere"});
    EXPECT_TRUE(table.exitCode == 1 || table.exitCode == 4) << table.exitCode << table.err;
    EXPECT_EQ(table.err.find("is down"), std::string::npos) << table.err;
}

// Routers that want a login: a token, and a user with a password.  The
// password reaches morva through the environment or a file, never the
// command line, and no output shows it, not even a failed connect's.
TEST(CliSecretsTest, PasswordsComeFromTheEnvironmentOrAFileAndAreNeverPrinted)
{
    const std::string token = "T0ken-Never-Shown";
    const std::string password = "Pa55-Never-Shown";
    const std::string wrong = "Wr0ng-Never-Shown";
    morva::test::NatsServer tokenRouter(token);
    ASSERT_TRUE(tokenRouter.start()) << tokenRouter.logText();
    // The fixture's router checks that it answers without a login; this one
    // is ready once a login with the password is taken.
    morva::test::ChildProcess userRouter;
    uint16_t userPort = morva::test::freeLoopbackPort();
    ASSERT_TRUE(userRouter.start("/bin/sh", {"-c", "exec nats-server -a 127.0.0.1 -p " + std::to_string(userPort) +
                                                       " --user bob --pass " + password}));
    std::string tokenUrl = "w6tcp://127.0.0.1:" + std::to_string(tokenRouter.port());
    std::string userUrl = "w6tcp://127.0.0.1:" + std::to_string(userPort);
    {
        ScopedEnv environmentPassword("MORVA_PASSWORD", password);
        ASSERT_TRUE(morva::test::waitUntil(
            [&] { return runCli({"--user", "bob", "status", userUrl, "--count", "1"}).exitCode == 0; }))
            << userRouter.logText();
    }
    TempFile rightFile(token + "\n"), wrongFile(wrong + "\n"), userFile(password + "\n");

    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string environmentPassword; // MORVA_PASSWORD, when not empty
        std::string environmentUrl;      // MORVA_URL, when not empty
        int exitCode;
    };
    const Case cases[] = {
        {"token from a file", {"--password-file", rightFile.path(), "status", tokenUrl, "--count", "1"}, "", "", 0},
        {"token from the environment", {"status", tokenUrl, "--count", "1"}, token, "", 0},
        {"user and password", {"--user", "bob", "status", userUrl, "--count", "1"}, password, "", 0},
        {"URL from the environment", {"status", "--count", "1"}, token, tokenUrl, 0},
        {"wrong token from a file", {"--password-file", wrongFile.path(), "status", tokenUrl, "--count", "1"}, "", "", 1},
        {"wrong password of a user", {"--user", "bob", "status", userUrl, "--count", "1"}, wrong, "", 1},
        {"wrong token in the URL", {"status", tokenUrl + ";local_pass=" + wrong, "--count", "1"}, "", "", 1},
        {"wrong token in MORVA_URL", {"stream", "DEMO_TRADES"}, "", tokenUrl + ";local_pass=" + wrong, 1},
        {"no password", {"status", tokenUrl, "--count", "1"}, "", "", 1},
    };
    for (const Case &c : cases) {
        std::optional<ScopedEnv> environmentPassword, environmentUrl;
        if (!c.environmentPassword.empty())
            environmentPassword.emplace("MORVA_PASSWORD", c.environmentPassword);
        if (!c.environmentUrl.empty())
            environmentUrl.emplace("MORVA_URL", c.environmentUrl);
        Outcome run = runCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
        if (c.exitCode == 0)
            EXPECT_NE(run.out.find("connection-opened"), std::string::npos) << c.name;
        else // a router that is there and refuses is not one that is away
            EXPECT_EQ(run.err.find("no service answers"), std::string::npos) << c.name << ": " << run.err;
        for (const std::string &secret : {token, password, wrong}) {
            EXPECT_EQ(run.out.find(secret), std::string::npos) << c.name << ": " << run.out;
            EXPECT_EQ(run.err.find(secret), std::string::npos) << c.name << ": " << run.err;
        }
    }
    // Every form a secret may take in a URL is masked where a failure names it.
    std::string nobody = "127.0.0.1:" + std::to_string(morva::test::freeLoopbackPort());
    for (const std::string &url :
         {"w6tcp://" + nobody + ";local_pass=" + wrong, "w6tcp://" + nobody + ";PASSWORD=\"" + wrong + ";x\";name=a",
          "w6tcp://" + nobody + ";token=" + wrong, "w6tcp://bob:" + wrong + "@" + nobody,
          "w6tcp://" + wrong + "@" + nobody}) {
        Outcome run = runCli({"status", url, "--count", "1"});
        EXPECT_NE(run.exitCode, 0) << url;
        EXPECT_NE(run.err.find("*****"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(wrong), std::string::npos) << run.err;
    }
}

// A stream written straight to the router, past the feed: one table of
// notes, whose records the tests shape as they like.
class RogueStreamTest : public CliTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startRouter());
        ASSERT_TRUE(session_.connect(server_.url(), "rogue_writer"));
        ASSERT_EQ(w6::schemeFromText("[dbscheme:ROGUE]\ntable=notes\nlifenum=1\n[table:ROGUE:notes]\n"
                                     "field=replID,i8\nfield=replRev,i8\nfield=replAct,i8\nfield=note,c16\n",
                                     "ROGUE", scheme_),
                  W6ERR_OK);
        writer_.emplace(session_.connection(), session_.jetStream());
        ASSERT_EQ(writer_->create(scheme_), W6ERR_OK);
    }

    // A notes record of `replId` whose note holds `text`'s bytes.
    std::vector<uint8_t> note(int64_t replId, const std::string &text)
    {
        w6::feed::RecordBuilder builder(scheme_.tables[0]);
        EXPECT_EQ(builder.set("replID", std::to_string(replId)), W6ERR_OK);
        std::vector<uint8_t> message = builder.message();
        size_t offset = builder.fieldData("note") - builder.message().data();
        std::memcpy(message.data() + offset, text.data(), text.size());
        return message;
    }

    void publish(int64_t replId, const std::vector<uint8_t> &message)
    {
        ASSERT_EQ(writer_->publishRecord(0, replId, message, w6::feed::DatastreamWriter::Mark::None), W6ERR_OK);
    }

    w6::feed::NatsSession session_;
    w6::Scheme scheme_;
    std::optional<w6::feed::DatastreamWriter> writer_;
};

// A record whose text field holds bytes that are not UTF-8: each such byte
// is written as \xNN, a backslash as \\, and the field is named under
// "escaped"; undoing that gives the bytes back.
TEST_F(RogueStreamTest, JsonCarriesTextThatIsNotUtf8AndGivesItsBytesBack)
{
    const std::string notes[] = {"plain text", std::string("caf\xc3\xa9 \\ ok"), std::string("bad\xff\xfe\\x41")};
    for (size_t i = 0; i < std::size(notes); ++i)
        ASSERT_NO_FATAL_FAILURE(publish(static_cast<int64_t>(i + 1), note(static_cast<int64_t>(i + 1), notes[i])));

    Outcome run = runCli({"stream", url(), "ROGUE", "--mode", "snapshot", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> read;
    for (const json &line : jsonLines(run.out)) {
        if (!line.contains("table"))
            continue;
        std::string text = line["fields"]["note"];
        if (!line.contains("escaped")) {
            read.push_back(text);
            continue;
        }
        EXPECT_EQ(line["escaped"], json::array({"note"}));
        std::string bytes;
        for (size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '\\' && text[at + 1] == 'x') {
                bytes += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
                at += 3;
            } else {
                bytes += text[at];
                at += text[at] == '\\';
            }
        }
        read.push_back(bytes);
    }
    EXPECT_EQ(read, std::vector<std::string>(std::begin(notes), std::end(notes)));
}

// Records that do not fit their table are refused, and the operator sees
// it: a "refused" event with the first reason as it happens (not one per
// record), and the count at the end.
TEST_F(RogueStreamTest, RefusedRecordsAreShownAsTheyComeAndCountedAtTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(publish(1, note(1, "before")));
    for (int64_t id = 2; id <= 4; ++id) {
        std::vector<uint8_t> truncated = note(id, "cut");
        truncated.resize(truncated.size() - 5);
        ASSERT_NO_FATAL_FAILURE(publish(id, truncated));
    }
    ASSERT_NO_FATAL_FAILURE(publish(5, note(5, "after")));

    Outcome run = runCli({"stream", url(), "ROGUE", "--mode", "snapshot", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<json> refusedEvents;
    size_t records = 0;
    for (const json &line : jsonLines(run.out)) {
        records += line.contains("table") ? 1 : 0;
        if (line.value("event", "") == "refused")
            refusedEvents.push_back(line);
    }
    EXPECT_EQ(records, 2u) << "the records that fit are read past the refused ones";
    ASSERT_EQ(refusedEvents.size(), 1u) << run.out;
    EXPECT_EQ(refusedEvents[0]["count"], 1);
    const std::string first = refusedEvents[0]["first"];
    EXPECT_EQ(first.rfind("message ", 0), 0u) << first;
    EXPECT_NE(first.find(": record of "), std::string::npos) << first;
    EXPECT_NE(first.find(" bytes for table notes, which takes "), std::string::npos) << first;
    EXPECT_NE(run.err.find("morva: 3 messages of the stream refused, the first: " + first), std::string::npos)
        << run.err;
}

} // namespace
} // namespace cli_test
