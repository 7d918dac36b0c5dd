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

// A record whose text field holds bytes that are not UTF-8: each such byte
// is written as \xNN, a backslash as \\, and the field is named under
// "escaped"; undoing that gives the bytes back.
TEST_F(CliTest, JsonCarriesTextThatIsNotUtf8AndGivesItsBytesBack)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    w6::feed::NatsSession session;
    ASSERT_TRUE(session.connect(server_.url(), "rogue_writer"));
    w6::Scheme scheme;
    ASSERT_EQ(w6::schemeFromText("[dbscheme:ROGUE]\ntable=notes\nlifenum=1\n[table:ROGUE:notes]\n"
                                 "field=replID,i8\nfield=replRev,i8\nfield=replAct,i8\nfield=note,c16\n",
                                 "ROGUE", scheme),
              W6ERR_OK);
    w6::feed::DatastreamWriter writer(session.connection(), session.jetStream());
    ASSERT_EQ(writer.create(scheme), W6ERR_OK);
    const std::string notes[] = {"plain text", std::string("caf\xc3\xa9 \\ ok"), std::string("bad\xff\xfe\\x41")};
    for (size_t i = 0; i < std::size(notes); ++i) {
        w6::feed::RecordBuilder builder(scheme.tables[0]);
        ASSERT_EQ(builder.set("replID", std::to_string(i + 1)), W6ERR_OK);
        std::vector<uint8_t> message = builder.message();
        size_t offset = builder.fieldData("note") - builder.message().data();
        std::memcpy(message.data() + offset, notes[i].data(), notes[i].size());
        ASSERT_EQ(writer.publishRecord(0, static_cast<int64_t>(i + 1), message,
                                       w6::feed::DatastreamWriter::Mark::None),
                  W6ERR_OK);
    }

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

} // namespace
} // namespace cli_test
