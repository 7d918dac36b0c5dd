// The router connection: URL checks, the connect string, the state it
// reports, the pump and its listener sets.
#include <gtest/gtest.h>

#include <set>

#include "connection/connection_settings.h"
#include "connection/w6_connection.h"
#include "core/object_url.h"
#include "feed/datastream_writer.h"
#include "feed/nats_session.h"
#include "morva.h"
#include "connection/stderr_capture.h"
#include "scheme/scheme_text.h"
#include "support/nats_server.h"
#include "testing.h"
#include "w6_local/temp_dir.h"
#include "w6repl.h"

namespace {

using namespace std::chrono_literals;
using repl_test::StderrCapture;

// Whether a pump's answer is one of a healthy connection: a message handed
// out, or nothing within the wait.
bool received(uint32_t code)
{
    return code == MV_ERR_OK || code == MV_ERR_TIMEOUT;
}

// Gives the connect string for a URL without making a connection, so no environment has to be
// open. `extra` is the text a caller would pass to open; null and "" both add nothing.
std::string connectString(const std::string &url, const char *extra)
{
    morva::ObjectUrl parsed;
    EXPECT_TRUE(morva::parseurl(url, parsed)) << url;
    return morva::ConnectionSettings::fromUrl(parsed).connectString(extra);
}

TEST(ConnectString, CarriesTheStoredSettingsThenTheCallersText)
{
    // Missing time-outs become 2000 and 500. A given one is read as the digits it starts with,
    // after blanks: " 75ms" gives 75, and "x" gives 0, not the default. w6lrpcq writes its port as
    // LRPCQ_port. The password gets quotes only in the row where it holds a separator.
    struct Case {
        const char *url;
        const char *extra;
        // The whole text is compared, so the order counts too: the stored settings each end with a
        // semicolon, and the caller's text follows last, exactly as it was passed.
        const char *connect;
    } cases[] = {
        {"w6tcp://127.0.0.1:4001;app_name=a", nullptr,
         "appName=a;host=127.0.0.1;port=4001;timeout=2000;localTimeout=500;"},
        {"w6tcp://h:1;app_name=", "", "appName=;host=h;port=1;timeout=2000;localTimeout=500;"},
        {"w6tcp://h:1;app_name=a;local_pass=pw", "x=1",
         "appName=a;host=h;port=1;timeout=2000;localTimeout=500;PASSWORD=pw;x=1"},
        {"w6lrpcq://h:9;app_name=a;timeout= 75ms;local_timeout=x", nullptr,
         "appName=a;host=h;LRPCQ_port=9;timeout=75;localTimeout=0;"},
        {"w6tcp://h:1;app_name=a;local_pass=\"p;w\"", nullptr,
         "appName=a;host=h;port=1;timeout=2000;localTimeout=500;PASSWORD=\"p;w\";"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(connectString(c.url, c.extra), c.connect) << c.url;
}

TEST(ConnectString, LoggedUrlsNeverShowThePassword)
{
    // The mask has five stars whatever the password's length, so the log does not tell it either.
    // A key must match whole, which leaves xlocal_pass readable, and PASSWORD is masked like
    // local_pass. In ab"c;d"e the quoted separator belongs to the value, so the mask runs on to
    // ";x=1". Text that is no URL is masked as well.
    struct Case {
        const char *url;
        const char *logged;
    } cases[] = {
        {"w6tcp://h:1;app_name=a;local_pass=s3cret", "w6tcp://h:1;app_name=a;local_pass=*****"},
        {"w6tcp://h:1;local_pass=\"s3;cret\";app_name=a", "w6tcp://h:1;local_pass=*****;app_name=a"},
        {"w6tcp://h:1;xlocal_pass=shown", "w6tcp://h:1;xlocal_pass=shown"},
        // Quotes never hide a password from the mask, even where it masks more.
        {"w6tcp://h:1;app_name=\";local_pass=inquotes\"", "w6tcp://h:1;app_name=\";local_pass=*****"},
        {"w6tcp://h:1;app_name=a\"b;local_pass=s3cret", "w6tcp://h:1;app_name=a\"b;local_pass=*****"},
        {"w6tcp://h:1;local_pass=ab\"c;d\"e;x=1", "w6tcp://h:1;local_pass=*****;x=1"},
        {"w6tcp://h:1;app_name=a;local_pass=s3cret;PASSWORD=t0ken", "w6tcp://h:1;app_name=a;local_pass=*****;PASSWORD=*****"},
        {"no url;local_pass=s3cret", "no url;local_pass=*****"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(morva::maskedUrl(c.url), c.logged) << c.url;
}

// Opens an environment that logs to the captured stderr and holds at most one connection, conn_,
// which TearDown closes and destroys. The helpers only create the connection; opening it is left
// to the test. Their ASSERTs return from the helper alone, so tests call them inside
// ASSERT_NO_FATAL_FAILURE.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory is set before mv_env_open so that it is in place when the environment
        // starts.
        setenv("W6_LOG_DIR", (dir_.path() + "/logs").c_str(), 1);
        w6test_reset();
        ASSERT_EQ(mv_env_open(settings_), MV_ERR_OK);
    }
    void TearDown() override
    {
        // A test that destroys conn_ itself must set it to null, or it would be destroyed twice.
        // The connection goes before the environment it was made in.
        if (conn_ != nullptr) {
            mv_conn_close(conn_);
            mv_conn_destroy(conn_);
        }
        mv_env_close();
        w6test_reset();
    }
    // Tests that check the same line for several attempts call capture_.mark() before each one, so
    // that an earlier attempt's line does not answer for a later one.
    bool logged(const std::string &text) const { return capture_.text().find(text) != std::string::npos; }

    // A connection to a port nobody listens on.
    void makeUnreachable()
    {
        std::string url = "w6tcp://127.0.0.1:" + std::to_string(morva::test::freeLoopbackPort()) + ";app_name=t";
        ASSERT_EQ(mv_conn_new(url.c_str(), &conn_), MV_ERR_OK);
    }
    // A connection to a router of this test.
    void makeReachable(const char *appName = "t")
    {
        // The server is a member of every test's fixture but runs only in tests that call this
        // helper.
        ASSERT_TRUE(server_.start()) << server_.logText();
        std::string url = "w6tcp://127.0.0.1:" + std::to_string(server_.port()) + ";app_name=" + appName;
        ASSERT_EQ(mv_conn_new(url.c_str(), &conn_), MV_ERR_OK);
    }

    // A member and not a literal in SetUp, because PumpTest puts other settings here before it
    // calls this SetUp.
    const char *settings_ = "log=std";
    TempDir dir_;
    StderrCapture capture_;
    morva::test::NatsServer server_;
    mv_conn_t *conn_ = nullptr;
};

// A URL with no port and one with port 0 end in the same line. The rows with a server list name
// the item at fault, so one bad item refuses the list even when its first server is good.
TEST_F(ConnectionTest, InitRefusesFaultyUrlsWithTheirLines)
{
    struct Case {
        const char *url;
        uint32_t code;
        const char *line;
    } cases[] = {
        {"w6tcp://:4001;app_name=x", MV_ERR_INVALIDARGUMENT, "init: failed, host is empty."},
        {"w6tcp://h:0", MV_ERR_INVALIDARGUMENT, "init: failed, port = 0."},
        {"w6tcp://h", MV_ERR_INVALIDARGUMENT, "init: failed, port = 0."},
        {"w6tcp://h:4001", MV_ERR_INVALIDARGUMENT, "init: failed, app_name not found."},
        {"w6udp://h:4001;app_name=x", MV_ERR_UNSUPPORTED, "init: failed, unsupported proto was input."},
        {"h:4001", MV_ERR_INVALIDARGUMENT, "init: parseurl failed."},
        // A list of servers is taken whole or not at all: the URL reader
        // alone would keep the first server and drop the rest unseen.
        {"w6tcp://h1:1,;app_name=x", MV_ERR_INVALIDARGUMENT, "init: failed, malformed server list: an empty item."},
        {"w6tcp://h1:1,,h2:2;app_name=x", MV_ERR_INVALIDARGUMENT, "malformed server list: an empty item."},
        {"w6tcp://h1:1,h2;app_name=x", MV_ERR_INVALIDARGUMENT, "malformed server list: 'h2' has no port."},
        {"w6tcp://h1:1x,h2:2;app_name=x", MV_ERR_INVALIDARGUMENT,
         "malformed server list: 'h1:1x' has no port 1..65535."},
        {"w6tcp://h1:1,h2:70000;app_name=x", MV_ERR_INVALIDARGUMENT,
         "malformed server list: 'h2:70000' has no port 1..65535."},
        {"w6tcp://h1:1,:2;app_name=x", MV_ERR_INVALIDARGUMENT, "malformed server list: ':2' has no host."},
        {"w6tcp://h1:1,h 2:2;app_name=x", MV_ERR_INVALIDARGUMENT,
         "malformed server list: 'h 2:2' is no host name or address."},
    };
    for (const Case &c : cases) {
        capture_.mark();
        // The object is made directly, not through mv_conn_new, so that its handle can still be
        // looked at after init() failed: it must be null, with no platform connection made.
        morva::W6Connection connection;
        EXPECT_EQ(connection.init(c.url), c.code) << c.url;
        EXPECT_EQ(connection.handle(), nullptr) << c.url;
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
    capture_.mark();
    // The URL is valid this time and the platform call is made to fail once. The caller gets
    // MV_ERR_INTERNAL, while the platform's own code, 0x2, is found only in the log.
    w6test_fail("W6MQCreateConnection", W6ERR_NO_MEMORY, 1);
    mv_conn_t *conn = nullptr;
    EXPECT_EQ(mv_conn_new("w6tcp://h:1;app_name=a", &conn), MV_ERR_INTERNAL);
    EXPECT_TRUE(logged("init: W6MQCreateConnection failed with error: 0x2. '"));
}

TEST_F(ConnectionTest, InitLogsTheUrlWithThePasswordMasked)
{
    // The password stands in the middle of the URL, so the line also shows that the mask ends at
    // the separator and the name after it stays readable.
    ASSERT_EQ(mv_conn_new("w6tcp://h:1;app_name=a;local_pass=s3cret;name=c", &conn_), MV_ERR_OK);
    EXPECT_TRUE(logged("init: connection init. Connection settings: w6tcp://h:1;app_name=a;local_pass=*****;name=c"));
    EXPECT_FALSE(logged("s3cret"));
    const char *name = nullptr;
    ASSERT_EQ(mv_conn_getname(conn_, &name), MV_ERR_OK);
    EXPECT_STREQ(name, "c");
}

TEST_F(ConnectionTest, OpenAgainstARefusedPortFailsWithItsLineAndCanBeTriedAgain)
{
    ASSERT_NO_FATAL_FAILURE(makeUnreachable());
    // 99 is a value the call has to overwrite; with 0 here, a call that wrote nothing could go
    // unnoticed.
    uint32_t state = 99;
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_CLOSED) << "never opened";
    // The second round shows that a failed open leaves the connection closed and ready for another
    // open, without a close in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        capture_.mark();
        // This platform code comes back unchanged, unlike a bad connect string, which becomes
        // MV_ERR_INVALIDARGUMENT.
        EXPECT_EQ(mv_conn_open(conn_, nullptr), W6ERR_MQ_CONNECT_FAILED) << attempt;
        EXPECT_EQ(conn_->state, MV_STATE_CLOSED) << attempt;
        ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
        EXPECT_EQ(state, MV_STATE_CLOSED) << attempt;
        EXPECT_TRUE(logged("open: W6MQConnectEx2 failed with error: 0x6002. 'W6: connect failed")) << attempt;
        // The change to OPENING is logged only after W6MQConnectEx2 succeeded, so a failed attempt
        // must not show it.
        EXPECT_FALSE(logged("open: connection state changed to MV_STATE_OPENING.")) << attempt;
    }
    EXPECT_EQ(mv_conn_close(conn_), MV_ERR_OK) << "accepted in every state";
}

// A router that cannot be reached, one that hangs and one that refuses the
// login give each its own code, and mv_err_getstr says the cause in words.
TEST_F(ConnectionTest, AFailedOpenTellsItsCause)
{
    morva::test::NatsServer guarded("s3cret-token");
    ASSERT_TRUE(guarded.start()) << guarded.logText();
    morva::test::NatsServer hung;
    ASSERT_TRUE(hung.start()) << hung.logText();
    hung.freeze();
    // The first two rows share one code and differ only in their words, so mv_err_getstr cannot
    // work from the code alone. The last row reaches the guarded router without a password and
    // still gets the argument error, not a failed login: the settings are judged before the login.
    struct Case {
        const char *what;
        uint16_t port;
        const char *settings;
        uint32_t code;
        const char *words;
    } cases[] = {
        {"nobody listens", morva::test::freeLoopbackPort(), nullptr, W6ERR_MQ_CONNECT_FAILED, "cannot be reached"},
        {"the router hangs", hung.port(), "timeout=500", W6ERR_MQ_CONNECT_FAILED, "did not answer in time"},
        {"a wrong password", guarded.port(), "PASSWORD=wrong", W6ERR_MQ_LOGIN_FAILED, "login failed"},
        {"no password", guarded.port(), nullptr, W6ERR_MQ_LOGIN_FAILED, "login failed"},
        {"a bad setting", guarded.port(), "maxReconnect=abc", MV_ERR_INVALIDARGUMENT, "INVALIDARGUMENT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mv_conn_t *conn = nullptr;
        std::string url = "w6tcp://127.0.0.1:" + std::to_string(c.port) + ";app_name=cause";
        ASSERT_EQ(mv_conn_new(url.c_str(), &conn), MV_ERR_OK);
        uint32_t code = mv_conn_open(conn, c.settings);
        EXPECT_EQ(code, c.code) << std::hex << code;
        // Asked straight after the open, before another call on a connection could change what the
        // text describes.
        EXPECT_NE(std::string(mv_err_getstr(code)).find(c.words), std::string::npos) << mv_err_getstr(code);
        EXPECT_EQ(conn->state, MV_STATE_CLOSED);
        // No close is needed first, as the failed open left the connection closed.
        mv_conn_destroy(conn);
    }
    hung.resume();
}

TEST_F(ConnectionTest, ABadNumberInTheOpenSettingsIsRefusedAndLogged)
{
    // The router is running, so the refusal can only come from the setting and not from a failed
    // connect.
    ASSERT_NO_FATAL_FAILURE(makeReachable());
    EXPECT_EQ(mv_conn_open(conn_, "maxReconnect=abc"), MV_ERR_INVALIDARGUMENT);
    EXPECT_TRUE(logged("open: W6MQConnectEx2 failed with error: 0x6003."));
    EXPECT_EQ(conn_->state, MV_STATE_CLOSED);
}

TEST_F(ConnectionTest, OpenCloseLifecycleAndPlatformFailures)
{
    ASSERT_NO_FATAL_FAILURE(makeReachable());
    // The last argument is the number of calls that fail: this open is refused and the next one,
    // with the same arguments, gets through.
    w6test_fail("W6MQConnectEx2", W6ERR_MQ_BAD_CONNECT_STRING, 1);
    EXPECT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_INVALIDARGUMENT);
    EXPECT_TRUE(logged("open: W6MQConnectEx2 failed with error: 0x6003."));
    EXPECT_EQ(conn_->state, MV_STATE_CLOSED);

    ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
    EXPECT_TRUE(logged("open: connection state changed to MV_STATE_OPENING."));
    // OPENING is already too late for a second open. The link does not have to be up, and the "2"
    // in the logged line is that state.
    EXPECT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("open: open failed, connection state 2 != MV_STATE_CLOSED."));

    // When the platform cannot disconnect, the state stays OPENING instead of CLOSED, so a second
    // close tries the disconnect again.
    w6test_fail("W6MQDisconnect", W6ERR_INTERNAL, 1);
    EXPECT_EQ(mv_conn_close(conn_), MV_ERR_INTERNAL);
    EXPECT_EQ(conn_->state, MV_STATE_OPENING);
    EXPECT_EQ(mv_conn_close(conn_), MV_ERR_OK);
    EXPECT_EQ(mv_conn_close(conn_), MV_ERR_OK); // accepted in every state
    uint32_t state = 0;
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_CLOSED);

    // A connect string that does not fit is refused, not cut.
    std::string huge = "x=" + std::string(1100, 'y');
    // The caller's text alone is 1102 characters, "x=" and 1100 more. The connection is closed at
    // this point, so the refusal is about the text and not the state.
    EXPECT_EQ(mv_conn_open(conn_, huge.c_str()), MV_ERR_INVALIDARGUMENT);

    w6test_fail("W6MQFreeConnection", W6ERR_INTERNAL, 1);
    // A failed destroy must leave the object alive, because the next line uses the same pointer
    // again.
    EXPECT_EQ(mv_conn_destroy(conn_), MV_ERR_INTERNAL); // kept alive for a retry
    EXPECT_EQ(mv_conn_destroy(conn_), MV_ERR_OK);
    // The object is gone, and TearDown would otherwise close and destroy it a second time.
    conn_ = nullptr;
}

// One failed pump puts the connection in MV_STATE_ERROR. From there open is refused, and only a
// close leads back to CLOSED, after which open works again.
TEST_F(ConnectionTest, FailedPumpIsStickyUntilClose)
{
    ASSERT_NO_FATAL_FAILURE(makeReachable());
    ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
    w6test_fail("W6MQGetMsg", W6ERR_MQ_CONNECTION_LOST, 1);
    EXPECT_EQ(mv_conn_process(conn_, 0, 0), MV_ERR_INTERNAL);
    EXPECT_TRUE(logged("process: W6MQGetMsg failed with error: 0x6008."));
    EXPECT_TRUE(logged("process: connection state changed to MV_STATE_ERROR."));
    // The count is taken before getstate and compared after it: in error the state is answered
    // from the connection itself, without a platform call.
    uint32_t calls = w6test_calls("W6MQGetStatus");
    uint32_t state = 0;
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_ERROR);
    EXPECT_EQ(w6test_calls("W6MQGetStatus"), calls); // not asked while in error
    EXPECT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_INCORRECTSTATE);
    ASSERT_EQ(mv_conn_close(conn_), MV_ERR_OK);
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_CLOSED);
    EXPECT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);

    // Open again, the connection asks the platform for its status, so the failure set up here
    // reaches the caller as MV_ERR_INTERNAL.
    w6test_fail("W6MQGetStatus", W6ERR_INTERNAL, 1);
    EXPECT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_INTERNAL);
    EXPECT_TRUE(logged("getstate: W6MQGetStatus failed with error: 0x8."));
}

// Keeps the statuses in the order they were told, so that repeats show, and the parameters as a
// set, so that one entry proves a single parameter was ever passed.
struct StatusLog : morva::IStateListener {
    uint32_t onStatusChange(uint32_t status, void *parameter) override
    {
        seen.push_back(status);
        parameters.insert(parameter);
        return 0;
    }
    std::vector<uint32_t> seen;
    std::set<void *> parameters;
};

TEST_F(ConnectionTest, StateListenersHearEachChangeOnceAlsoFromATimedOutPump)
{
    ASSERT_NO_FATAL_FAILURE(makeReachable());
    // Listeners are added through the C++ class, not the C interface, so the handle is cast back
    // to it.
    auto *connection = dynamic_cast<morva::W6Connection *>(conn_);
    StatusLog log;
    int first = 1, second = 2;
    connection->addStatusListener(&log, &first);
    // The same listener added twice is one entry with the newer parameter. With two entries each
    // status would be heard twice and both parameters would be in the set.
    connection->addStatusListener(&log, &second); // replaces the parameter
    EXPECT_TRUE(logged("addStatusListener: added connection state listener 0x"));
    ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
    const uint32_t up = W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP;
    // Pumps that find nothing still tell the listeners of the link coming up.
    uint32_t code = MV_ERR_OK;
    ASSERT_TRUE(morva::test::waitUntil([&] {
        code = mv_conn_process(conn_, 10, 0);
        // A pump fault ends the wait as well, so the assertion after it can report the code
        // instead of a plain time-out.
        return !received(code) || (!log.seen.empty() && log.seen.back() == up);
    }));
    ASSERT_TRUE(received(code)) << "mv_conn_process: 0x" << std::hex << code;
    size_t heard = log.seen.size();
    uint32_t state = 0;
    // Asked twice with the link unchanged: neither call may tell the listener a status it has
    // already heard.
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_ACTIVE);
    EXPECT_EQ(log.seen.size(), heard) << "the same status is told once";
    for (size_t i = 1; i < log.seen.size(); ++i)
        EXPECT_NE(log.seen[i], log.seen[i - 1]);
    EXPECT_EQ(log.parameters, std::set<void *>{&second});
    // The log is a local object and TearDown still closes the connection after it is gone, so it
    // has to be taken out here. The close and getstate that follow show that a removed listener
    // hears nothing more.
    connection->removeStatusListener(&log);
    EXPECT_TRUE(logged("removeListener: removed connection state listener 0x"));
    ASSERT_EQ(mv_conn_close(conn_), MV_ERR_OK);
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    EXPECT_EQ(log.seen.size(), heard);
}

// Message listeners see what the replication client does not take: in an
// environment without the "replclient" subsystem, a datastream's messages.
struct Stopper : morva::IMessageListener {
    explicit Stopper(uint32_t answer) : answer(answer) {}
    // Only the first call gives the chosen answer, later ones give 0. A listener made with 1
    // therefore stops the round for one message and lets the rest pass.
    uint32_t onMessage(W6HCONN, W6HMSG, void *) override { return ++calls == 1 ? answer : 0; }
    uint32_t answer;
    int calls = 0;
};

uint32_t ignoreEvents(W6HRECORD, uint32_t, W6HMSG, void *)
{
    return 0;
}

// The environment runs without "replclient", so the fixture starts and ends the platform's
// replication part itself.
class PumpTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp, which opens the environment with this text.
        settings_ = "log=std;subsystems=mq";
        ConnectionTest::SetUp();
        ASSERT_EQ(W6ReplStartup(), W6ERR_OK);
    }
    void TearDown() override
    {
        ConnectionTest::TearDown();
        // Comes last, once the base TearDown has destroyed the connection and closed the
        // environment.
        W6ReplCleanup();
    }
};

TEST_F(PumpTest, ActiveConnectionHandsMessagesToListenersInAddressOrderUntilOneStops)
{
    ASSERT_NO_FATAL_FAILURE(makeReachable("pump"));
    StatusLog statuses;
    dynamic_cast<morva::W6Connection *>(conn_)->addStatusListener(&statuses, nullptr);
    ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
    // Pumps that time out still tell the state listeners of the link coming up.
    ASSERT_TRUE(morva::test::waitUntil([&] {
        // Nothing has been opened on the connection yet, so no message can arrive and each pump
        // has to time out.
        EXPECT_EQ(mv_conn_process(conn_, 10, 0), MV_ERR_TIMEOUT);
        return !statuses.seen.empty() && statuses.seen.back() == (W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP);
    }));
    for (size_t i = 1; i < statuses.seen.size(); ++i)
        EXPECT_NE(statuses.seen[i], statuses.seen[i - 1]);
    uint32_t state = 0;
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_ACTIVE);
    // `statuses` has served its purpose; left in the set, it would be called after its lifetime
    // when TearDown closes the connection.
    dynamic_cast<morva::W6Connection *>(conn_)->removeStatusListener(&statuses);

    w6::feed::NatsSession session;
    ASSERT_TRUE(session.connect(server_.url(), "writer"));
    w6::feed::DatastreamWriter writer(session.connection(), session.jetStream());
    w6::Scheme scheme;
    ASSERT_EQ(w6::schemeFromText("[dbscheme:S]\ntable=t\n[table:S:t]\nfield=replID,i8\nfield=replRev,i8\n"
                                 "field=replAct,i8\n",
                                 "S", scheme),
              W6ERR_OK);
    // The stream must exist before the datastream below can open it. It holds no rows, so the
    // messages counted later are not records.
    ASSERT_EQ(writer.create(scheme), W6ERR_OK);

    // Elements of one array have a known address order: pair[0] is below pair[1]. Two separate
    // objects would not promise that.
    Stopper pair[2] = {Stopper(1), Stopper(0)};
    auto *connection = dynamic_cast<morva::W6Connection *>(conn_);
    // The higher address is added first on purpose, so that calling listeners in the order they
    // were added would fail the test.
    connection->addListener(&pair[1], nullptr);
    connection->addListener(&pair[0], nullptr);
    W6HDATASTREAM ds = nullptr;
    ASSERT_EQ(W6ReplCreateDatastream(&ds), W6ERR_OK);
    // Opened on this connection's own handle, so the datastream's messages arrive in the pump of
    // mv_conn_process and go on to the listeners.
    ASSERT_EQ(W6ReplOpenDatastream(ds, connection->handle(), "S", W6REPL_OPEN_SNAPSHOT_ONLINE, ignoreEvents, nullptr,
                                   nullptr, nullptr, 0),
              W6ERR_OK);
    uint32_t code = MV_ERR_OK;
    ASSERT_TRUE(morva::test::waitUntil([&] {
        code = mv_conn_process(conn_, 10, 0);
        // Three calls are enough to see one stopped message and two that went on: pair[0] counts 3
        // and pair[1] counts 2.
        return !received(code) || pair[0].calls >= 3;
    }));
    ASSERT_TRUE(received(code)) << "mv_conn_process: 0x" << std::hex << code;
    // The first message stopped at the lower address; the later ones went on.
    EXPECT_EQ(pair[1].calls, pair[0].calls - 1);
    EXPECT_TRUE(logged("process: W6ReplProcessMessage failed. Stopped callback processing."));
    // Both listeners live on this test's stack, so they leave the set before the test returns and
    // TearDown closes the connection.
    connection->removeListener(&pair[0]);
    connection->removeListener(&pair[1]);
    EXPECT_TRUE(logged("removeListener: removed connection listener 0x"));
    // Freed while its connection is still open and before TearDown ends the replication part.
    W6ReplFreeDatastream(ds);
}

} // namespace
