// The exported functions seen through the public header only: argument and
// environment checks, the entry behaviour on any handle record, and texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "morva.h"
#include "w6_local/temp_dir.h"

namespace {

// Handle records of a C++ client's own: the library reaches their
// operations directly.
struct ClientConn : mv_conn_t {
    // The records work without a router or an environment: their operations do little but return
    // fixed answers, so a test can tell an answer of the record from one the exported function
    // gave itself.
    uint32_t init(const char *) override { return MV_ERR_OK; }
    uint32_t done() override { return MV_ERR_OK; }
    // No other operation of the three records returns this code, so seeing it come out of
    // mv_conn_open() proves that the call arrived here and that its result is passed on unchanged.
    uint32_t open(const char *) override { return 0x6002; }
    uint32_t close() override { return MV_ERR_OK; }
    // Writes through the pointer unchecked, as the other getstate() operations do. The
    // null-pointer cases on these records therefore pass only if the exported function refuses the
    // argument before it calls the record.
    uint32_t getstate(uint32_t *out) override
    {
        *out = MV_STATE_OPENING;
        return MV_ERR_OK;
    }
    // Counts the calls and keeps the time-out, so a test can see whether the exported function got
    // this far and what it handed on. The time-out code sets a call that arrived apart from one
    // refused with MV_ERR_INVALIDARGUMENT.
    uint32_t process(uint32_t timeout) override
    {
        ++processed;
        lastTimeout = timeout;
        return MV_ERR_TIMEOUT;
    }
    int processed = 0;
    uint32_t lastTimeout = 0;
};

// Leaves out the message copying, callback change and refused-count operations, so those calls
// meet the base record's defaults, which ListenerDefaultsAreUnsupported checks.
struct ClientListener : mv_listener_t {
    uint32_t init(mv_conn_t *, const char *, mv_callback_t, void *) override { return MV_ERR_OK; }
    uint32_t done() override { return MV_ERR_OK; }
    uint32_t open(const char *) override { return MV_ERR_OK; }
    uint32_t close() override { return MV_ERR_OK; }
    uint32_t getstate(uint32_t *out) override
    {
        *out = MV_STATE_ACTIVE;
        return MV_ERR_OK;
    }
    uint32_t getscheme(const mv_scheme_desc_t **out) override
    {
        *out = nullptr;
        return MV_ERR_OK;
    }
    uint32_t getconn(mv_conn_t **out) override
    {
        *out = nullptr;
        return MV_ERR_OK;
    }
};

struct ClientPublisher : mv_publisher_t {
    uint32_t init(mv_conn_t *, const char *) override { return MV_ERR_OK; }
    uint32_t done() override { return MV_ERR_OK; }
    uint32_t open(const char *) override { return MV_ERR_OK; }
    uint32_t close() override { return MV_ERR_OK; }
    uint32_t getstate(uint32_t *out) override
    {
        *out = MV_STATE_ERROR;
        return MV_ERR_OK;
    }
    uint32_t getscheme(const mv_scheme_desc_t **out) override
    {
        *out = nullptr;
        return MV_ERR_OK;
    }
    uint32_t msgalloc(uint32_t, size_t, mv_msg_data_t **) override { return MV_ERR_OK; }
    uint32_t msgnew(uint32_t, const void *, mv_msg_data_t **) override { return MV_ERR_OK; }
    uint32_t msgfree(mv_msg_data_t *) override { return MV_ERR_OK; }
    uint32_t post(mv_msg_data_t *, uint32_t) override { return MV_ERR_OK; }
    uint32_t getconn(mv_conn_t **out) override
    {
        *out = nullptr;
        return MV_ERR_OK;
    }
};

uint32_t onMessage(mv_conn_t *, mv_listener_t *, const mv_msg_t *, void *)
{
    return 0;
}

uint32_t onConfig(const char *, const char *, const char *, void *)
{
    return 0;
}

// One exported call with its arguments bound. The call is stored rather than made, because the
// parameter lists are built while tests are registered, before SetUp() or the test body has
// prepared the environment. The name becomes the suffix of the test's name, so it must be unique
// within its suite and hold only letters, digits and underscores.
struct Call {
    const char *name;
    std::function<uint32_t()> call;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
// otherwise it would dump the object's bytes.
void PrintTo(const Call &c, std::ostream *out)
{
    *out << c.name;
}

class Api : public testing::Test {
protected:
    // The platform's main log of an environment goes to a fresh directory.
    void SetUp() override { setenv("W6_LOG_DIR", logs_.path().c_str(), 1); }
    // Runs after every test of the fixture, also those that opened nothing, for which
    // mv_env_close() succeeds too. The next test in the same process counts on this: an
    // environment left open would make its mv_env_open() fail with MV_ERR_INCORRECTSTATE.
    void TearDown() override { mv_env_close(); }

    TempDir logs_;
};

// Shared by the calls in the parameter lists, whose lambdas stand at namespace scope and cannot
// capture locals. Static storage zeroes the plain ones, and no test reads what a call leaves in
// them.
ClientConn gConn;
ClientListener gListener;
ClientPublisher gPublisher;
mv_conn_t *gConnOut;
mv_listener_t *gListenerOut;
mv_publisher_t *gPublisherOut;
mv_logger_t *gLoggerOut;
mv_msg_data_t gMsg;
mv_msg_data_t *gMsgOut;
const char *gName;
uint32_t gState;
uint64_t gCount;
uint32_t gSize;
char gBuffer[16];

class NullArgument : public Api, public testing::WithParamInterface<Call> {};

TEST_P(NullArgument, IsInvalidAndTouchesNothing)
{
    // With the environment open, a missing one cannot be the reason for the failure, so the
    // expected code has to come from the argument check.
    ASSERT_EQ(mv_env_open("log=std;subsystems="), MV_ERR_OK);
    EXPECT_EQ(GetParam().call(), MV_ERR_INVALIDARGUMENT);
}

// Many entries pair a client record with a null result pointer. The getstate, getscheme and
// getconn operations of those records would write through that pointer, so the exported function
// itself must refuse it first.
INSTANTIATE_TEST_SUITE_P(
    Functions, NullArgument,
    testing::Values(
        Call{"conn_new_url", [] { return mv_conn_new(nullptr, &gConnOut); }},
        Call{"conn_new_out", [] { return mv_conn_new("w6tcp://h:1;app_name=a", nullptr); }},
        Call{"conn_destroy", [] { return mv_conn_destroy(nullptr); }},
        Call{"conn_open", [] { return mv_conn_open(nullptr, ""); }},
        Call{"conn_close", [] { return mv_conn_close(nullptr); }},
        Call{"conn_getstate", [] { return mv_conn_getstate(nullptr, &gState); }},
        Call{"conn_getstate_out", [] { return mv_conn_getstate(&gConn, nullptr); }},
        Call{"conn_process", [] { return mv_conn_process(nullptr, 0, 0); }},
        Call{"conn_get_name", [] { return mv_conn_get(nullptr, &gConnOut); }},
        Call{"conn_get_out", [] { return mv_conn_get("c", nullptr); }},
        Call{"conn_getname", [] { return mv_conn_getname(nullptr, &gName); }},
        Call{"conn_getname_out", [] { return mv_conn_getname(&gConn, nullptr); }},
        Call{"lsn_new_url", [] { return mv_lsn_new(nullptr, nullptr, onMessage, nullptr, &gListenerOut); }},
        Call{"lsn_new_callback", [] { return mv_lsn_new(nullptr, "w6sys://", nullptr, nullptr, &gListenerOut); }},
        Call{"lsn_new_out", [] { return mv_lsn_new(nullptr, "w6sys://", onMessage, nullptr, nullptr); }},
        Call{"lsn_destroy", [] { return mv_lsn_destroy(nullptr); }},
        Call{"lsn_open", [] { return mv_lsn_open(nullptr, nullptr); }},
        Call{"lsn_close", [] { return mv_lsn_close(nullptr); }},
        Call{"lsn_getstate", [] { return mv_lsn_getstate(&gListener, nullptr); }},
        Call{"lsn_getscheme", [] { return mv_lsn_getscheme(&gListener, nullptr); }},
        Call{"lsn_setcallback", [] { return mv_lsn_setcallback(nullptr, onMessage, nullptr); }},
        Call{"lsn_getconn", [] { return mv_lsn_getconn(&gListener, nullptr); }},
        Call{"lsn_msgcopy", [] { return mv_lsn_msgcopy(nullptr, nullptr, nullptr); }},
        Call{"lsn_freemsgcopy", [] { return mv_lsn_freemsgcopy(nullptr, nullptr); }},
        Call{"lsn_getrefused", [] { return mv_lsn_getrefused(nullptr, &gCount, nullptr, nullptr); }},
        Call{"lsn_getrefused_count", [] { return mv_lsn_getrefused(&gListener, nullptr, nullptr, nullptr); }},
        Call{"lsn_getrefused_size", [] { return mv_lsn_getrefused(&gListener, &gCount, gBuffer, nullptr); }},
        Call{"lsn_get", [] { return mv_lsn_get(nullptr, &gListenerOut); }},
        Call{"lsn_getname", [] { return mv_lsn_getname(&gListener, nullptr); }},
        Call{"pub_new_url", [] { return mv_pub_new(nullptr, nullptr, &gPublisherOut); }},
        Call{"pub_new_out", [] { return mv_pub_new(nullptr, "w6sys://", nullptr); }},
        Call{"pub_destroy", [] { return mv_pub_destroy(nullptr); }},
        Call{"pub_open", [] { return mv_pub_open(nullptr, nullptr); }},
        Call{"pub_close", [] { return mv_pub_close(nullptr); }},
        Call{"pub_getstate", [] { return mv_pub_getstate(&gPublisher, nullptr); }},
        Call{"pub_getscheme", [] { return mv_pub_getscheme(&gPublisher, nullptr); }},
        Call{"pub_msgalloc", [] { return mv_pub_msgalloc(&gPublisher, MV_MSG_DATA, 4, nullptr); }},
        Call{"pub_msgnew_key", [] { return mv_pub_msgnew(&gPublisher, MV_KEY_NAME, nullptr, &gMsgOut); }},
        Call{"pub_msgnew_out", [] { return mv_pub_msgnew(&gPublisher, MV_KEY_NAME, "m", nullptr); }},
        Call{"pub_msgfree", [] { return mv_pub_msgfree(nullptr, &gMsg); }},
        Call{"pub_post", [] { return mv_pub_post(&gPublisher, nullptr, 0); }},
        Call{"pub_getconn", [] { return mv_pub_getconn(&gPublisher, nullptr); }},
        Call{"pub_get", [] { return mv_pub_get("p", nullptr); }},
        Call{"pub_getname", [] { return mv_pub_getname(nullptr, &gName); }},
        Call{"configure", [] { return mv_configure(nullptr); }},
        Call{"config_get_key", [] { return mv_config_get(nullptr, gBuffer, &gSize); }},
        Call{"config_get_size", [] { return mv_config_get("k", gBuffer, nullptr); }},
        Call{"config_getdefault", [] { return mv_config_getdefault(nullptr, gBuffer, &gSize, "d"); }},
        Call{"config_put", [] { return mv_config_put("k", nullptr, 0); }},
        Call{"config_browse", [] { return mv_config_browse(nullptr, onConfig, nullptr); }},
        Call{"config_browsedefault", [] { return mv_config_browsedefault("k", nullptr, nullptr, "d"); }},
        Call{"log_info", [] { return mv_log_info(nullptr); }},
        Call{"log_errorstr", [] { return mv_log_errorstr(nullptr); }},
        Call{"logger_get", [] { return mv_logger_get(nullptr, &gLoggerOut); }},
        Call{"logger_destroy", [] { return mv_logger_destroy(nullptr); }},
        Call{"logger_msg", [] { return mv_logger_msg(nullptr, MV_LOG_INFO, "x"); }}),
    [](const testing::TestParamInfo<Call> &info) { return info.param.name; });

class WithoutEnvironment : public Api, public testing::WithParamInterface<Call> {};

TEST_P(WithoutEnvironment, IsIncorrectState)
{
    // No mv_env_open() comes before this: SetUp() opens nothing, and the TearDown() of an earlier
    // test has closed what that test opened.
    EXPECT_EQ(GetParam().call(), MV_ERR_INCORRECTSTATE);
}

// The arguments are non-null wherever NullArgument shows that null is refused, so the answer can
// only be about the environment. For logger_destroy a non-null address is enough: gConn is no
// logger, so the state has to be checked before the pointer is used.
INSTANTIATE_TEST_SUITE_P(
    Functions, WithoutEnvironment,
    testing::Values(
        Call{"conn_new", [] { return mv_conn_new("w6tcp://h:1;app_name=a", &gConnOut); }},
        Call{"conn_destroy", [] { return mv_conn_destroy(&gConn); }},
        Call{"conn_get", [] { return mv_conn_get("c", &gConnOut); }},
        Call{"lsn_new", [] { return mv_lsn_new(nullptr, "w6sys://", onMessage, nullptr, &gListenerOut); }},
        Call{"lsn_destroy", [] { return mv_lsn_destroy(&gListener); }},
        Call{"lsn_get", [] { return mv_lsn_get("l", &gListenerOut); }},
        Call{"pub_new", [] { return mv_pub_new(nullptr, "w6sys://", &gPublisherOut); }},
        Call{"pub_destroy", [] { return mv_pub_destroy(&gPublisher); }},
        Call{"pub_msgfree", [] { return mv_pub_msgfree(&gPublisher, &gMsg); }},
        Call{"pub_get", [] { return mv_pub_get("p", &gPublisherOut); }},
        Call{"configure", [] { return mv_configure("w6ini://;file=x.ini"); }},
        Call{"config_get", [] { return mv_config_get("k", gBuffer, &gSize); }},
        Call{"config_getdefault", [] { return mv_config_getdefault("k", gBuffer, &gSize, "d"); }},
        Call{"config_put", [] { return mv_config_put("k", "v", 0); }},
        Call{"config_browse", [] { return mv_config_browse("k.*", onConfig, nullptr); }},
        Call{"config_browsedefault", [] { return mv_config_browsedefault("k", onConfig, nullptr, "d"); }},
        Call{"log_debug", [] { return mv_log_debug("x"); }},
        Call{"log_info", [] { return mv_log_info("x"); }},
        Call{"log_error", [] { return mv_log_error("x"); }},
        Call{"log_debugstr", [] { return mv_log_debugstr("x"); }},
        Call{"log_infostr", [] { return mv_log_infostr("x"); }},
        Call{"log_errorstr", [] { return mv_log_errorstr("x"); }},
        Call{"logger_get", [] { return mv_logger_get("c", &gLoggerOut); }},
        Call{"logger_destroy", [] { return mv_logger_destroy(reinterpret_cast<mv_logger_t *>(&gConn)); }},
        Call{"logger_setuserlogger", [] { return mv_logger_setuserlogger(nullptr); }}),
    [](const testing::TestParamInfo<Call> &info) { return info.param.name; });

// No environment is open in this test: these operations go straight to the record, unlike
// creating, finding or destroying an object, which WithoutEnvironment expects to fail.
TEST_F(Api, ObjectOperationsReachAnyRecordDirectly)
{
    ClientConn conn;
    ClientListener listener;
    ClientPublisher publisher;
    // Each check expects a state other than the value left by the step before, so a call that
    // writes nothing would be noticed.
    uint32_t state = 99;
    EXPECT_EQ(mv_conn_open(&conn, nullptr), 0x6002u);
    EXPECT_EQ(mv_conn_getstate(&conn, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_OPENING);
    EXPECT_EQ(mv_lsn_getstate(&listener, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_ACTIVE);
    EXPECT_EQ(mv_pub_getstate(&publisher, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_ERROR);
}

TEST_F(Api, ProcessChecksTheConnectionKindFirst)
{
    ClientConn conn;
    // The refused kinds are the values on either side of the accepted range 1 to 3, and the
    // largest one.
    for (uint32_t kind : {0u, 4u, 0xFFFFFFFFu}) {
        conn.kind = kind;
        EXPECT_EQ(mv_conn_process(&conn, 10, 0), MV_ERR_INVALIDARGUMENT) << kind;
    }
    EXPECT_EQ(conn.processed, 0);
    for (uint32_t kind : {1u, 2u, 3u}) {
        conn.kind = kind;
        // The last argument, 7, is not refused, and the record's process() receives the time-out
        // alone.
        EXPECT_EQ(mv_conn_process(&conn, 25, 7), MV_ERR_TIMEOUT) << kind;
    }
    EXPECT_EQ(conn.processed, 3);
    EXPECT_EQ(conn.lastTimeout, 25u);
}

TEST_F(Api, ListenerDefaultsAreUnsupported)
{
    ClientListener listener;
    // The arguments below are valid, so the checks that NullArgument covers are passed and the
    // answer comes from the record's default operation.
    mv_msg_t msg{MV_MSG_OPEN, 0, nullptr};
    mv_msg_t *copy = nullptr;
    EXPECT_EQ(mv_lsn_msgcopy(&listener, &msg, &copy), MV_ERR_UNSUPPORTED);
    EXPECT_EQ(mv_lsn_freemsgcopy(&listener, &msg), MV_ERR_UNSUPPORTED);
    EXPECT_EQ(mv_lsn_setcallback(&listener, onMessage, nullptr), MV_ERR_UNSUPPORTED);
    uint64_t count = 0;
    // Leaving out both the buffer and its size passes the argument check; a buffer without a size
    // does not, as lsn_getrefused_size shows.
    EXPECT_EQ(mv_lsn_getrefused(&listener, &count, nullptr, nullptr), MV_ERR_UNSUPPORTED);
}

TEST_F(Api, NameOfARecordThatIsNotALibraryObjectIsUnsupported)
{
    ClientConn conn;
    ClientListener listener;
    ClientPublisher publisher;
    const char *name = nullptr;
    EXPECT_EQ(mv_conn_getname(&conn, &name), MV_ERR_UNSUPPORTED);
    EXPECT_EQ(mv_lsn_getname(&listener, &name), MV_ERR_UNSUPPORTED);
    EXPECT_EQ(mv_pub_getname(&publisher, &name), MV_ERR_UNSUPPORTED);
    EXPECT_EQ(name, nullptr);
}

TEST_F(Api, UnknownSchemesAreUnsupportedAndLeaveNullBehind)
{
    ASSERT_EQ(mv_env_open("log=std;subsystems="), MV_ERR_OK);
    // These start as valid pointers, so the null checks below can pass only if the failing
    // functions cleared them.
    mv_conn_t *conn = &gConn;
    mv_listener_t *listener = &gListener;
    mv_publisher_t *publisher = &gPublisher;
    EXPECT_EQ(mv_conn_new("nosuch://h:1;app_name=a", &conn), MV_ERR_UNSUPPORTED);
    EXPECT_EQ(mv_lsn_new(nullptr, "nosuch://s", onMessage, nullptr, &listener), MV_ERR_UNSUPPORTED);
    EXPECT_EQ(mv_pub_new(nullptr, "nosuch://s", &publisher), MV_ERR_UNSUPPORTED);
    EXPECT_EQ(conn, nullptr);
    EXPECT_EQ(listener, nullptr);
    EXPECT_EQ(publisher, nullptr);
    // Text without a scheme separator is a malformed URL and gets another code than a well-formed
    // URL whose scheme is unknown.
    EXPECT_EQ(mv_conn_new("no url", &conn), MV_ERR_INVALIDARGUMENT);
}

TEST_F(Api, PublisherThatIsNotRegisteredIsNotTouched)
{
    ASSERT_EQ(mv_env_open("log=std;subsystems="), MV_ERR_OK);
    // Lives on the stack and was never made by mv_pub_new(), so destroying it would corrupt
    // memory; the library has to recognise that the pointer is not its own.
    ClientPublisher publisher;
    mv_msg_data_t msg{};
    EXPECT_EQ(mv_pub_destroy(&publisher), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_pub_msgfree(&publisher, &msg), MV_ERR_INCORRECTSTATE);
}

TEST_F(Api, EnvironmentOpensOnceAndClosesAlways)
{
    EXPECT_EQ(mv_env_close(), MV_ERR_OK);
    ASSERT_EQ(mv_env_open("log=std;subsystems="), MV_ERR_OK);
    // A second opening is refused because one is open, not because of the null settings, which the
    // last step shows to be acceptable.
    EXPECT_EQ(mv_env_open(nullptr), MV_ERR_INCORRECTSTATE);
    EXPECT_EQ(mv_env_close(), MV_ERR_OK);
    EXPECT_EQ(mv_env_open("a=1;a=2"), MV_ERR_INVALIDARGUMENT);
    // The logging call probes the result: a refused opening must not leave an environment behind.
    EXPECT_EQ(mv_log_info("x"), MV_ERR_INCORRECTSTATE);
    // A refused opening does not block a later one. This environment stays open for TearDown() to
    // close.
    EXPECT_EQ(mv_env_open(nullptr), MV_ERR_OK);
}

struct TextCase {
    uint32_t code;
    const char *text;
};

// A plain TEST without the fixture, since the texts need no environment.
TEST(ErrorText, LibraryCodesHaveTheirOwnTextsAndTheRestThePlatforms)
{
    // Codes of the library's own give a text starting with "MV:", while success and the remaining
    // codes get a "W6:" text. Both unknown numbers still yield a readable string, which matters to
    // callers that append the result to a message.
    const TextCase cases[] = {
        {MV_ERR_INTERNAL, "MV:INTERNAL"},         {MV_ERR_INVALIDARGUMENT, "MV:INVALIDARGUMENT"},
        {MV_ERR_UNSUPPORTED, "MV:UNSUPPORTED"},   {MV_ERR_TIMEOUT, "MV:TIMEOUT"},
        {MV_ERR_MORE, "MV:MORE"},                 {MV_ERR_INCORRECTSTATE, "MV:INCORRECTSTATE"},
        {MV_ERR_DUPLICATEID, "MV:DUPLICATEID"},   {MV_ERR_BUFFERTOOSMALL, "MV:BUFFERTOOSMALL"},
        {MV_ERR_OVERFLOW, "MV:OVERFLOW"},         {MV_ERR_UNDERFLOW, "MV:UNDERFLOW"},
        {MV_ERR_OK, "W6: success"},               {0x2000Au, "W6: unknown error code"},
        {0x6004u, "W6: no message"},              {0xFFFFFFFFu, "W6: unknown error code"},
    };
    for (const TextCase &c : cases)
        EXPECT_STREQ(mv_err_getstr(c.code), c.text) << std::hex << c.code;
}

} // namespace
