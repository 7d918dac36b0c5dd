// The local password and the router credentials never show: a connection
// with a known password (a token the router demands) and a login with a
// known password are run through every path that logs or dumps (the
// connection's, listeners' and publishers' lines, failures included, on the
// standard-error stream and in the platform's log files, and mv_msg_dump of
// every message delivered), and everything written is searched for them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "connection/stderr_capture.h"
#include "morva.h"
#include "support/nats_server.h"
#include "w6_local/temp_dir.h"

namespace reliability_test {
namespace {

using namespace std::chrono_literals;

// This value is both the token the test router demands and the start of the wrong password tried
// later, so one search covers both connections.
constexpr const char *kPassword = "Pw-7f3a91c2-local";
constexpr const char *kLoginPassword = "Pw-5e80d4b7-login";

// Shared by both listeners as their callback context, so it has to outlive them.
struct Dumps {
    std::string text;
};

// Sizes the dump with a first call that has no buffer, then fills a string of that size. A message
// whose scheme can't be had is dumped without one.
uint32_t dumpEverything(mv_conn_t *, mv_listener_t *listener, const mv_msg_t *msg, void *context)
{
    auto &dumps = *static_cast<Dumps *>(context);
    const mv_scheme_desc_t *scheme = nullptr;
    if (mv_lsn_getscheme(listener, &scheme) != MV_ERR_OK)
        scheme = nullptr;
    uint32_t size = 0;
    if (mv_msg_dump(msg, scheme, nullptr, &size) != MV_ERR_BUFFERTOOSMALL || size == 0)
        return 0;
    std::string text(size, '\0');
    // Going through c_str() ends the copy at the first zero byte, so the buffer's padding stays
    // out of the text.
    if (mv_msg_dump(msg, scheme, text.data(), &size) == MV_ERR_OK)
        dumps.text += text.c_str() + std::string("\n");
    return 0;
}

// Joins the raw bytes of all regular files under the directory, subdirectories included. The
// directory must exist, as the iterator throws otherwise.
std::string everyFileIn(const std::string &dir)
{
    std::string all;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        all += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

// The parameter is the log setting that begins the string given to mv_env_open, e.g.
// "log=std;subsystems=mq,replclient".
class SecretsTest : public ::testing::TestWithParam<const char *> {
protected:
    // The state is looked at once after each round of processing, so one that comes and goes
    // within a round is missed.
    bool pumpUntilState(mv_conn_t *conn, uint32_t wanted)
    {
        return morva::test::waitUntil([&] {
            mv_conn_process(conn, 10, 0);
            uint32_t state = 0;
            return mv_conn_getstate(conn, &state) == MV_ERR_OK && state == wanted;
        }, 20s);
    }

    TempDir dir_;
    morva::test::NatsServer server_{kPassword};
};

TEST_P(SecretsTest, NoLogLineDumpOrLogFileHoldsAPassword)
{
    // Set before mv_env_open, so that the variable is in place when logging is set up.
    setenv("W6_LOG_DIR", dir_.file("logs").c_str(), 1);
    ASSERT_TRUE(server_.start()) << server_.logText();
    Dumps dumps;
    std::string logged;
    {
        // The capture ends with this block, so its text is copied to `logged`, declared outside,
        // after the environment is closed.
        repl_test::StderrCapture capture;
        ASSERT_EQ(mv_env_open((std::string(GetParam()) + ";subsystems=mq,replclient").c_str()), MV_ERR_OK);
        // Ends in "local_pass=" so that each connection appends its own password and name.
        const std::string base = "w6tcp://127.0.0.1:" + std::to_string(server_.port()) + ";app_name=secrets;local_pass=";

        mv_conn_t *conn = nullptr;
        ASSERT_EQ(mv_conn_new((base + kPassword + ";name=good").c_str(), &conn), MV_ERR_OK);
        ASSERT_EQ(mv_conn_open(conn, nullptr), MV_ERR_OK);
        EXPECT_TRUE(pumpUntilState(conn, MV_STATE_ACTIVE)) << "the router takes the password";
        mv_listener_t *system = nullptr;
        ASSERT_EQ(mv_lsn_new(conn, "w6sys://", dumpEverything, &dumps, &system), MV_ERR_OK);
        ASSERT_EQ(mv_lsn_open(system, nullptr), MV_ERR_OK);
        mv_listener_t *stream = nullptr;
        ASSERT_EQ(mv_lsn_new(conn, "w6repl://NO_SUCH_STREAM", dumpEverything, &dumps, &stream), MV_ERR_OK);
        // The result is left unchecked: the lines and messages this open causes are what matters.
        mv_lsn_open(stream, nullptr);
        mv_publisher_t *login = nullptr;
        ASSERT_EQ(mv_pub_new(conn, "w6sys://", &login), MV_ERR_OK);
        ASSERT_EQ(mv_pub_open(login, nullptr), MV_ERR_OK);
        mv_msg_data_t *msg = nullptr;
        const std::string loginText = std::string("alice:") + kLoginPassword;
        // One byte more than the text, for the terminating zero that the memcpy below copies too.
        ASSERT_EQ(mv_pub_msgalloc(login, MV_MSG_DATA, static_cast<uint32_t>(loginText.size() + 1), &msg), MV_ERR_OK);
        std::memcpy(msg->data, loginText.c_str(), loginText.size() + 1);
        msg->msg_id = MV_SYSPOST_LOGIN;
        mv_pub_post(login, msg, 0); // nobody serves logins here: the failure is logged too
        mv_pub_msgfree(login, msg);
        for (int i = 0; i < 50; ++i)
            mv_conn_process(conn, 10, 0);

        // A wrong password: refused by the router, with failure lines.
        mv_conn_t *refused = nullptr;
        // The wrong password is the right one plus "x", so a leak of it is also found by the
        // search for kPassword.
        ASSERT_EQ(mv_conn_new((base + kPassword + "x;name=refused").c_str(), &refused), MV_ERR_OK);
        // The login password takes a second route here, through the open settings and under an
        // upper-case key.
        mv_conn_open(refused, (std::string("user=bob;PASSWORD=") + kLoginPassword).c_str());
        EXPECT_TRUE(pumpUntilState(refused, MV_STATE_ERROR));
        mv_conn_process(refused, 10, 0);

        // Listeners and the publisher go before the connections they were made on, and the
        // environment last, all while stderr is still captured.
        mv_lsn_close(stream);
        mv_lsn_destroy(stream);
        mv_lsn_close(system);
        mv_lsn_destroy(system);
        mv_pub_close(login);
        mv_pub_destroy(login);
        for (mv_conn_t *c : {conn, refused}) {
            mv_conn_close(c);
            mv_conn_destroy(c);
        }
        mv_env_close();
        logged = capture.text();
    }
    // The check keeps everyFileIn from throwing when the run made no log directory.
    const std::string files = std::filesystem::exists(dir_.file("logs")) ? everyFileIn(dir_.file("logs")) : "";
    const std::string all = logged + files + dumps.text;
    // The paths ran: the connection's lines and the dumps are there.
    EXPECT_NE(all.find("init: connection init."), std::string::npos) << all;
    EXPECT_NE(all.find("local_pass="), std::string::npos) << "the URL is logged, its password masked";
    EXPECT_FALSE(dumps.text.empty());
    for (const char *secret : {kPassword, kLoginPassword})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " shows in:\n" << all;
}

// Names go by index: 0 is StandardError, anything else PlatformLog. A third value needs a name of
// its own, since gtest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(LogTypes, SecretsTest, ::testing::Values("log=std", "log=w6:w6syslog"),
                         [](const auto &info) { return info.index == 0 ? "StandardError" : "PlatformLog"; });

} // namespace
} // namespace reliability_test
