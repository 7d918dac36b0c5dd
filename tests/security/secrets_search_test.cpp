// Passwords searched for in everything the programs write: w6feed given its
// password each way it takes one, and the library given one in the URL
// after a value that holds a quote, or in open settings it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "connection/stderr_capture.h"
#include "morva.h"
#include "support/feed_process.h"
#include "support/nats_server.h"
#include "w6_local/temp_dir.h"

namespace security_test {
namespace {

// The tests look for this text with a plain find, so it has to reach the programs unescaped: it
// holds only letters, digits and hyphens, which stand in a URL as they are.
constexpr const char *kToken = "Pw-tok-61aa0f";

TEST(SecretsSearch, TheFeedKeepsItsPasswordOutOfSight)
{
    TempDir dir;
    morva::test::NatsServer server(kToken);
    ASSERT_TRUE(server.start()) << server.logText();
    // The unnamed stream closes at the end of the statement, so the whole file is on disk before
    // the feed is started on it.
    std::ofstream(dir.file("token")) << kToken << "\n";
    const std::string withToken = "nats://" + std::string(kToken) + "@127.0.0.1:" + std::to_string(server.port());
    struct Case {
        const char *label;
        std::string url;
        std::vector<std::string> options;
        bool fromEnvironment;
    } cases[] = {
        {"password file", server.url(), {"--password-file", dir.file("token")}, false},
        {"MORVA_PASSWORD", server.url(), {}, true},
        {"token in the URL", withToken, {}, false},
    };
    for (const Case &c : cases) {
        // The feed inherits this process's environment, so the variable is removed for the other
        // cases; left set, it could supply the password and hide a broken file or URL option.
        if (c.fromEnvironment)
            setenv("MORVA_PASSWORD", kToken, 1);
        else
            unsetenv("MORVA_PASSWORD");
        morva::test::FeedProcess feed;
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--duration", "1"});
        ASSERT_TRUE(feed.start(W6FEED_PATH, c.url, options));
        EXPECT_TRUE(feed.waitServing()) << c.label << "\n" << feed.logText();
        // stop() returns after the process has been reaped, so the log read next also holds what
        // the feed printed while shutting down.
        feed.stop();
        EXPECT_EQ(feed.logText().find(kToken), std::string::npos) << c.label << "\n" << feed.logText();
    }
    // The last case leaves the variable set, and the child started below would inherit it.
    unsetenv("MORVA_PASSWORD");
    // A router it cannot reach: the error names the URL, masked.
    morva::test::ChildProcess failing;
    ASSERT_TRUE(failing.start(W6FEED_PATH, {"nats://" + std::string(kToken) + "@127.0.0.1:" +
                                                std::to_string(morva::test::freeLoopbackPort())}));
    // wait() is true for exit status 0 only, so the failed connect has to show in how the program
    // ends.
    EXPECT_FALSE(failing.wait());
    // Finding the masked URL proves that the error was printed at all; without it the search for
    // the password below would pass on an empty log.
    EXPECT_NE(failing.logText().find("cannot reach the router at nats://***@127.0.0.1:"), std::string::npos)
        << failing.logText();
    EXPECT_EQ(failing.logText().find(kToken), std::string::npos) << failing.logText();
}

TEST(SecretsSearch, TheLibraryMasksPasswordsWhateverComesBefore)
{
    // Declared outside the block so that the checks, and the text they print on failure, come
    // after the capture object is gone.
    std::string logged;
    {
        repl_test::StderrCapture capture;
        ASSERT_EQ(mv_env_open("log=std;subsystems=mq,replclient"), MV_ERR_OK);
        mv_conn_t *conn = nullptr;
        // An app name holding a quote once hid the password from the mask.
        std::string url = std::string("w6tcp://127.0.0.1:1;app_name=a\"b;user=u;local_pass=") + kToken;
        ASSERT_EQ(mv_conn_new(url.c_str(), &conn), MV_ERR_OK);
        // The password stands ahead of the misspelt key in the same string, so a refusal that
        // quoted its input would show it.
        EXPECT_EQ(mv_conn_open(conn, (std::string("PASSWORD=") + kToken + ";tls_cafile=ca.pem").c_str()),
                  MV_ERR_INVALIDARGUMENT);
        mv_conn_destroy(conn);
        mv_conn_t *refused = nullptr;
        EXPECT_EQ(mv_conn_new((std::string("w6tcp://h:1;app_name=a;local_pass=") + kToken + ";tls_ca_file=x").c_str(),
                              &refused),
                  MV_ERR_INVALIDARGUMENT);
        // Closed before the text is taken, so that anything logged on the way down is searched
        // too.
        mv_env_close();
        logged = capture.text();
    }
    EXPECT_NE(logged.find("open: open failed, unknown connect setting 'tls_cafile'."), std::string::npos) << logged;
    EXPECT_NE(logged.find("init: failed, unknown connect setting 'tls_ca_file'."), std::string::npos) << logged;
    EXPECT_NE(logged.find("local_pass=*****"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(kToken), std::string::npos) << logged;
}

} // namespace
} // namespace security_test
