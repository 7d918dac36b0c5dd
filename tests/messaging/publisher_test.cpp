// The message publisher's own steps: init, open with its scheme sources,
// the record operations and the checks of post before anything is sent.
// Sends and replies are in reply_test.cpp.
#include <cstring>
#include <ostream>

#include "messaging/composed_record.h"
#include "messaging/messaging_fixture.h"
#include "testing.h"

namespace messaging_test {
namespace {

// Puts scheme file, connection, publisher and open into one call. A failed open is a non-fatal
// failure and the pointer still comes back, so a null check in the caller covers creation only.
class PublisherTest : public MessagingTest {
protected:
    // An open binary publisher of the test scheme on a connection that is
    // never opened.
    mv_publisher_t *openPublisher(const std::string &extra = "")
    {
        // extra is glued to the end of the URL and so must start with a semicolon, as in
        // ";name=p".
        mv_publisher_t *publisher = newPublisher("w6mq://orders;scheme=" + schemeUrl() + extra, offlineConnection());
        if (publisher != nullptr) {
            EXPECT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK) << logText();
        }
        return publisher;
    }
};

class PublisherInitTest : public PublisherTest, public testing::WithParamInterface<InitCase> {};

// Calls mv_pub_new directly, since newPublisher expects success. The case URLs all carry name=p,
// so one lookup of p shows whether a refused publisher stayed registered.
TEST_P(PublisherInitTest, RefusesAndLeavesNothingRegistered)
{
    const InitCase &c = GetParam();
    mv_conn_t *conn = c.withConnection ? offlineConnection() : nullptr;
    mv_publisher_t *publisher = nullptr;
    EXPECT_EQ(mv_pub_new(conn, c.url, &publisher), c.code);
    EXPECT_EQ(publisher, nullptr);
    EXPECT_TRUE(logged(c.line)) << logText();
    mv_publisher_t *found = nullptr;
    EXPECT_EQ(mv_pub_get("p", &found), MV_ERR_INVALIDARGUMENT);
}

// A conn_ref that names no connection ends like having none at all. The last two cases are given a
// connection so that they get as far as the host and the format. GoogleTest takes the label as
// part of the test name, so labels must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Urls, PublisherInitTest,
    testing::Values(InitCase{"NoConnection", "w6mq://orders;name=p", false, MV_ERR_UNSUPPORTED,
                             "init: unsupported conn type was input."},
                    InitCase{"ConnRefToNothing", "w6mq://orders;name=p;conn_ref=nobody", false, MV_ERR_UNSUPPORTED,
                             "init: unsupported conn type was input."},
                    InitCase{"EmptyHost", "w6mq://;name=p", true, MV_ERR_INVALIDARGUMENT,
                             "init: failed, host is empty."},
                    InitCase{"UnknownFormat", "w6mq://orders;name=p;format=json", true, MV_ERR_UNSUPPORTED,
                             "init: failed, unsupported format json was input."}),
    [](const testing::TestParamInfo<InitCase> &info) { return info.param.label; });

// Replaces the environment of SetUp with one that lacks mq. A null connection alone gives
// MV_ERR_UNSUPPORTED, as in the NoConnection case, so MV_ERR_INVALIDARGUMENT here shows that the
// missing part is noticed earlier.
TEST_F(PublisherTest, InitNeedsTheMessagingPart)
{
    mv_env_close();
    ASSERT_EQ(mv_env_open("log=std;subsystems=replclient"), MV_ERR_OK);
    // No connection can be made either: the part is checked first.
    mv_conn_t *conn = nullptr;
    // The loggers from SetUp were registered with the environment just closed, so the new registry
    // needs one of its own.
    RecordingLogger log("morva.publisher");
    morva::Environment::current()->registry().registerLogger(log.category(), &log);
    mv_publisher_t *publisher = nullptr;
    EXPECT_EQ(mv_pub_new(conn, "w6mq://orders", &publisher), MV_ERR_INVALIDARGUMENT);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("init: zenda Mq not initialized."), std::string::npos);
}

TEST_F(PublisherTest, OpenBuildsTheSchemeAndMsgnewFindsMessagesByEveryKey)
{
    mv_publisher_t *publisher = openPublisher(";name=p");
    ASSERT_NE(publisher, nullptr);
    uint32_t state = 0;
    EXPECT_EQ(mv_pub_getstate(publisher, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_ACTIVE);
    EXPECT_TRUE(logged("open: connection state changed to MV_STATE_ACTIVE."));
    // BadStamp names a stamp field it does not have. That is logged but does not fail the open,
    // and the table still counts among the five messages.
    EXPECT_TRUE(logged("initScheme: userstamp field missing dosn't found in scheme."));
    const mv_scheme_desc_t *scheme = nullptr;
    ASSERT_EQ(mv_pub_getscheme(publisher, &scheme), MV_ERR_OK);
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->num_messages, 5u);

    // Index and id keys are passed as the address of a uint32_t, a name key as the string pointer
    // itself. Index 1 has to give AddOrderReply and id 10 AddOrder at index 0, while Note is found
    // by name at index 2 though it has no id.
    uint32_t index = 1;
    uint32_t id = 10;
    struct Key {
        uint32_t kind;
        const void *key;
        size_t index;
        const char *name;
    } keys[] = {{MV_KEY_INDEX, &index, 1, "AddOrderReply"},
                {MV_KEY_ID, &id, 0, "AddOrder"},
                {MV_KEY_NAME, "Note", 2, "Note"}};
    for (const Key &key : keys) {
        mv_msg_data_t *msg = nullptr;
        ASSERT_EQ(mv_pub_msgnew(publisher, key.kind, key.key, &msg), MV_ERR_OK) << key.name;
        EXPECT_EQ(msg->type, MV_MSG_DATA);
        EXPECT_EQ(msg->msg_index, key.index);
        EXPECT_STREQ(msg->msg_name, key.name);
        EXPECT_EQ(msg->user_id, 0u);
        mv_pub_msgfree(publisher, msg);
    }

    // The defaults of AddOrder: qty 5, isin "XS".
    mv_msg_data_t *order = nullptr;
    ASSERT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "AddOrder", &order), MV_ERR_OK);
    EXPECT_EQ(order->msg_id, 10u);
    uint32_t qty = 0;
    // In the record qty fills bytes 0 to 3 and isin starts at byte 4. memcpy reads the integer
    // without assuming that the data is aligned for it.
    std::memcpy(&qty, order->data, 4);
    EXPECT_EQ(qty, 5u);
    EXPECT_STREQ(static_cast<const char *>(order->data) + 4, "XS");
    EXPECT_EQ(mv_pub_msgfree(publisher, order), MV_ERR_OK);
}

struct MsgnewCase {
    const char *label;
    uint32_t kind;
    uint32_t number;   // index or id
    const char *name;  // for MV_KEY_NAME
    uint32_t code;
    const char *line;
};

// GoogleTest finds this through the namespace of its argument, so it must stay beside MsgnewCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const MsgnewCase &c, std::ostream *out)
{
    *out << c.label;
}

class PublisherMsgnewTest : public PublisherTest, public testing::WithParamInterface<MsgnewCase> {};

TEST_P(PublisherMsgnewTest, RefusesKeysTheSchemeDoesNotHave)
{
    const MsgnewCase &c = GetParam();
    mv_publisher_t *publisher = openPublisher();
    ASSERT_NE(publisher, nullptr);
    // Follows the key convention of mv_pub_msgnew: the name pointer itself, or the address of
    // number for the other kinds, unknown kind 7 included. c refers to the stored parameter, so
    // that address is valid during the call.
    const void *key = c.kind == MV_KEY_NAME ? static_cast<const void *>(c.name) : &c.number;
    mv_msg_data_t *msg = reinterpret_cast<mv_msg_data_t *>(0x1);
    EXPECT_EQ(mv_pub_msgnew(publisher, c.kind, key, &msg), c.code);
    EXPECT_TRUE(logged(c.line)) << logText();
}

// Valid indexes are 0 to 4, so 5 is the first one outside. Note has no msgid, and asking for id 0
// must not find it. Names are compared with their case. An unknown kind gives MV_ERR_INTERNAL,
// while a known kind with a wrong key gives MV_ERR_INVALIDARGUMENT.
INSTANTIATE_TEST_SUITE_P(
    Keys, PublisherMsgnewTest,
    testing::Values(
        MsgnewCase{"IndexEqualToCount", MV_KEY_INDEX, 5, nullptr, MV_ERR_INVALIDARGUMENT, "msgnew: wrong index was input."},
        MsgnewCase{"IdNotInScheme", MV_KEY_ID, 99, nullptr, MV_ERR_INVALIDARGUMENT, "msgnew: wrong key was input."},
        MsgnewCase{"IdZeroOfMessageWithoutId", MV_KEY_ID, 0, nullptr, MV_ERR_INVALIDARGUMENT,
                   "msgnew: wrong key was input."},
        MsgnewCase{"NameDiffersInCase", MV_KEY_NAME, 0, "addorder", MV_ERR_INVALIDARGUMENT,
                   "msgnew: wrong key name was input."},
        MsgnewCase{"UnknownKeyKind", 7, 0, nullptr, MV_ERR_INTERNAL, "msgnew: message desc is null."}),
    [](const testing::TestParamInfo<MsgnewCase> &info) { return info.param.label; });

// A publisher can be opened without a scheme, either because the URL says noscheme or because the
// router has none. Records can then be made by size through msgalloc, but not by key.
TEST_F(PublisherTest, WithoutSchemeMsgnewFailsButMsgallocWorks)
{
    struct Source {
        const char *url;
        bool router; // against a started router (else a connection never opened)
        const char *line;
    } sources[] = {
        {"w6mq://orders;scheme=noscheme", false, "open: settings scheme is noscheme."},
        // The router answers but has no scheme for the service: open goes on
        // without one.
        {"w6mq://orders", true, "open: failed to get server scheme |MQ|DERIX_MSGSCHEMA|service_orders"},
    };
    for (const Source &source : sources) {
        // Both rounds expect the same msgnew line, so lines from the first must not satisfy the
        // second.
        publisherLog_.lines.clear();
        if (source.router) {
            ASSERT_NO_FATAL_FAILURE(startRouter());
        }
        mv_publisher_t *publisher = newPublisher(source.url, source.router ? conn_ : offlineConnection());
        ASSERT_NE(publisher, nullptr);
        ASSERT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK) << source.url;
        EXPECT_TRUE(logged(source.line)) << logText();
        // The non-null start value shows that mv_pub_getscheme writes the null itself; the pointer
        // is never dereferenced.
        const mv_scheme_desc_t *scheme = reinterpret_cast<const mv_scheme_desc_t *>(0x1);
        EXPECT_EQ(mv_pub_getscheme(publisher, &scheme), MV_ERR_OK);
        EXPECT_EQ(scheme, nullptr);
        mv_msg_data_t *msg = nullptr;
        EXPECT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "AddOrder", &msg), MV_ERR_UNSUPPORTED);
        EXPECT_TRUE(logged("msgnew: scheme desc is null."));
        ASSERT_EQ(mv_pub_msgalloc(publisher, MV_MSG_DATA, 6, &msg), MV_ERR_OK);
        EXPECT_EQ(msg->data_size, 6u);
        EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
    }
}

// A service scheme the router could not give now (no leader for the
// repository during an election, no link, a time-out) fails the open with
// its cause: opened without it, every later message by name would fail.
TEST_F(PublisherTest, AServiceSchemeNotReadableNowFailsTheOpenWithItsCause)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    // Left is the code the platform call is made to fail with, right what mv_pub_open must return.
    // The first two pass through unchanged, while the time-out becomes MV_ERR_TIMEOUT.
    const std::pair<uint32_t, uint32_t> causes[] = {
        {W6ERR_REPL_STREAM_UNAVAILABLE, W6ERR_REPL_STREAM_UNAVAILABLE},
        {W6ERR_MQ_NOT_CONNECTED, W6ERR_MQ_NOT_CONNECTED},
        {W6ERR_MQ_TIMEOUT, MV_ERR_TIMEOUT},
    };
    for (const auto &[platform, returned] : causes) {
        SCOPED_TRACE(mv_err_getstr(platform));
        mv_publisher_t *publisher = newPublisher("w6mq://orders", conn_);
        ASSERT_NE(publisher, nullptr);
        // Armed after the publisher is made and reset after the open, so the fault touches this
        // open only and the second one below can succeed.
        w6test_fail("W6SchemeCreateSchemeFromUrl", platform, 1);
        EXPECT_EQ(mv_pub_open(publisher, nullptr), returned);
        w6test_reset();
        uint32_t state = 99;
        ASSERT_EQ(mv_pub_getstate(publisher, &state), MV_ERR_OK);
        EXPECT_EQ(state, MV_STATE_CLOSED);
        EXPECT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK) << "tried again once the router answers";
    }
}

// The cases fail at three points: reading the scheme source, building the scheme from it, and
// resolving the service name. After each the publisher must be closed and without a scheme, even
// in the third case, whose scheme source is good.
TEST_F(PublisherTest, FailedOpenLeavesThePublisherClosedWithoutScheme)
{
    struct Case {
        const char *url;
        const char *fault;   // platform function made to fail, or null
        uint32_t code;
        const char *line;
    } cases[] = {
        {"w6mq://orders;scheme=|FILE|/no/such/file|svc", nullptr, MV_ERR_INVALIDARGUMENT,
         "open: W6SchemeCreateSchemeFromUrl failed with error: 0x"},
        {"w6mq://orders;scheme=SCHEME", "W6SchemeGetTableCount", MV_ERR_INTERNAL,
         "open: Scheme::make failed with error: 0x20000."},
        // A service name that can be no address.
        {"w6mq://bad.name;scheme=SCHEME", nullptr, MV_ERR_INTERNAL, "open: W6MQServiceResolve failed with error: 0x"},
    };
    for (const Case &c : cases) {
        std::string url = c.url;
        // SCHEME marks the place of the scheme file's URL, which is known only at run time. The
        // search is case-sensitive, so the key scheme= is not touched and the first URL stays as
        // it is.
        if (size_t at = url.find("SCHEME"); at != std::string::npos)
            url.replace(at, 6, schemeUrl());
        mv_publisher_t *publisher = newPublisher(url, offlineConnection());
        ASSERT_NE(publisher, nullptr);
        if (c.fault != nullptr)
            w6test_fail(c.fault, W6ERR_INTERNAL, 1);
        EXPECT_EQ(mv_pub_open(publisher, nullptr), c.code) << url;
        EXPECT_TRUE(logged(c.line)) << logText();
        uint32_t state = 99;
        mv_pub_getstate(publisher, &state);
        EXPECT_EQ(state, MV_STATE_CLOSED);
        const mv_scheme_desc_t *scheme = reinterpret_cast<const mv_scheme_desc_t *>(0x1);
        mv_pub_getscheme(publisher, &scheme);
        EXPECT_EQ(scheme, nullptr);
        w6test_reset();
    }
}

// Both refusals return MV_ERR_INCORRECTSTATE, and the log line tells which call refused. A closed
// publisher can be opened again and then has a scheme once more.
TEST_F(PublisherTest, OpenTwiceAndCloseTwiceAreRefused)
{
    mv_publisher_t *publisher = openPublisher();
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("open: connection state 3 != MV_STATE_CLOSED."));
    EXPECT_EQ(mv_pub_close(publisher), MV_ERR_OK);
    EXPECT_TRUE(logged("open: connection state changed to MV_STATE_CLOSED."));
    const mv_scheme_desc_t *scheme = nullptr;
    mv_pub_getscheme(publisher, &scheme);
    EXPECT_EQ(scheme, nullptr);
    EXPECT_EQ(mv_pub_close(publisher), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("close: incorrect state. state is MV_STATE_CLOSED."));
    // Each open builds the scheme again.
    EXPECT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK);
    mv_pub_getscheme(publisher, &scheme);
    EXPECT_NE(scheme, nullptr);
}

struct AllocCase {
    const char *label;
    uint32_t type;
    size_t size;
    bool nullOut;
    const char *fault;
    uint32_t code;
    const char *line;
};

void PrintTo(const AllocCase &c, std::ostream *out)
{
    *out << c.label;
}

class PublisherMsgallocTest : public PublisherTest, public testing::WithParamInterface<AllocCase> {};

TEST_P(PublisherMsgallocTest, Refuses)
{
    const AllocCase &c = GetParam();
    // Left closed, because msgalloc does not need an open publisher. The category in the URL
    // serves the Category case, which expects msgalloc to reach W6MsgSetFieldStr.
    mv_publisher_t *publisher = newPublisher("w6mq://orders;category=desk", offlineConnection());
    ASSERT_NE(publisher, nullptr);
    if (c.fault != nullptr)
        w6test_fail(c.fault, W6ERR_NO_MEMORY, 1);
    // The exported function refuses a null out pointer itself; the
    // publisher's own check is reached through the object.
    mv_msg_data_t *msg = nullptr;
    uint32_t code = c.nullOut ? publisher->msgalloc(c.type, c.size, nullptr) : mv_pub_msgalloc(publisher, c.type, c.size, &msg);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(msg, nullptr);
    EXPECT_TRUE(logged(c.line)) << logText();
}

// With size 0 and a null out pointer together the msgptr line is expected, so the pointer is
// checked before the size. In the two fault cases the platform code 0x2 shows up only in the log,
// and the caller gets MV_ERR_INTERNAL.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PublisherMsgallocTest,
    testing::Values(
        AllocCase{"SizeZero", MV_MSG_DATA, 0, false, nullptr, MV_ERR_INVALIDARGUMENT, "msgalloc: size == 0."},
        AllocCase{"NullOut", MV_MSG_DATA, 4, true, nullptr, MV_ERR_INVALIDARGUMENT, "msgalloc: msgptr == 0."},
        AllocCase{"SizeZeroAndNullOut", MV_MSG_DATA, 0, true, nullptr, MV_ERR_INVALIDARGUMENT, "msgalloc: msgptr == 0."},
        AllocCase{"NotData", MV_MSG_OPEN, 4, false, nullptr, MV_ERR_UNSUPPORTED, "msgalloc: unsupported message type."},
        AllocCase{"PlatformMessage", MV_MSG_DATA, 4, false, "W6MsgCreateMessage", MV_ERR_INTERNAL,
                  "msgalloc: W6MsgCreateMessage failed with error: 0x2."},
        AllocCase{"Category", MV_MSG_DATA, 4, false, "W6MsgSetFieldStr", MV_ERR_INTERNAL,
                  "msgalloc: W6MsgSetFieldStr failed with error: 0x2."}),
    [](const testing::TestParamInfo<AllocCase> &info) { return info.param.label; });

TEST_F(PublisherTest, MsgallocGivesAZeroedRecordOfTheSize)
{
    mv_publisher_t *publisher = newPublisher("w6mq://orders", offlineConnection());
    mv_msg_data_t *msg = nullptr;
    // 13 is no multiple of a usual alignment, so a size rounded up, say to 16, would show. Made by
    // size alone, the record has id 0, index 0 and no name.
    ASSERT_EQ(mv_pub_msgalloc(publisher, MV_MSG_DATA, 13, &msg), MV_ERR_OK);
    EXPECT_EQ(msg->type, MV_MSG_DATA);
    EXPECT_EQ(msg->data_size, 13u);
    EXPECT_EQ(msg->msg_index, 0u);
    EXPECT_EQ(msg->msg_id, 0u);
    EXPECT_EQ(msg->msg_name, nullptr);
    EXPECT_EQ(msg->addr, nullptr);
    std::vector<uint8_t> zeros(13, 0);
    EXPECT_EQ(std::memcmp(msg->data, zeros.data(), 13), 0);
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
}

TEST_F(PublisherTest, MsgfreeRefusesAndKeepsReleasingWhenThePlatformFails)
{
    mv_publisher_t *publisher = newPublisher("w6mq://orders", offlineConnection());
    EXPECT_EQ(publisher->msgfree(nullptr), MV_ERR_INVALIDARGUMENT);
    EXPECT_TRUE(logged("msgfree: msg is null."));

    mv_msg_data_t *msg = nullptr;
    ASSERT_EQ(mv_pub_msgalloc(publisher, MV_MSG_DATA, 4, &msg), MV_ERR_OK);
    // The changed type makes msgfree refuse, and a refused record stays allocated. The type is put
    // back afterwards so that the record can be freed below.
    msg->type = MV_MSG_OPEN;
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_UNSUPPORTED);
    EXPECT_TRUE(logged("msgfree: msg type is unsupported."));
    msg->type = MV_MSG_DATA;

    // The record goes even when its platform message cannot be freed (that
    // message is then the platform's leak; the test frees it itself).
    W6HMSG platformMessage = morva::trailerOf(msg).platformMessage;
    w6test_fail("W6MsgFreeMessage", W6ERR_INTERNAL, 1);
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
    EXPECT_TRUE(logged("msgfree: W6MsgFreeMessage failed with error: 0x8."));
    W6MsgFreeMessage(platformMessage);
}

// One record goes through three refusals: closed publisher, wrong type, id not in the scheme. A
// refused post leaves it with the caller, who can change it, post it again and must finally free
// it.
TEST_F(PublisherTest, PostRefusesBeforeSending)
{
    mv_publisher_t *publisher = newPublisher("w6mq://orders;scheme=" + schemeUrl(), offlineConnection());
    mv_msg_data_t *msg = nullptr;
    ASSERT_EQ(mv_pub_msgalloc(publisher, MV_MSG_DATA, 8, &msg), MV_ERR_OK);
    EXPECT_EQ(mv_pub_post(publisher, msg, 0), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("post: wrong state, state != MV_STATE_ACTIVE."));

    ASSERT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK);
    msg->type = MV_MSG_OPEN;
    EXPECT_EQ(mv_pub_post(publisher, msg, 0), MV_ERR_UNSUPPORTED);
    EXPECT_TRUE(logged("post: msg type is unsupported."));
    msg->type = MV_MSG_DATA;

    // The scheme has the ids 10, 20, 30 and 40, so 99 matches no message. The log line starts with
    // msgnew although post was called.
    msg->msg_id = 99;
    EXPECT_EQ(mv_pub_post(publisher, msg, MV_POST_WANT_REPLY), MV_ERR_INTERNAL);
    EXPECT_TRUE(logged("msgnew: message scheme not found."));
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);

    // A float has no binary form.
    ASSERT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "Floaty", &msg), MV_ERR_OK);
    EXPECT_EQ(mv_pub_post(publisher, msg, 0), MV_ERR_INTERNAL);
    EXPECT_TRUE(logged("post: compose failed with error: 0x20000."));
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
}

// Arms one platform function at a time and posts the same record again, so a failing post must
// neither free the record nor leave it unusable. Each failure comes back as MV_ERR_INTERNAL, and
// the log names the step.
TEST_F(PublisherTest, PostReportsTheFailingPlatformStep)
{
    mv_publisher_t *publisher = openPublisher();
    ASSERT_NE(publisher, nullptr);
    mv_msg_data_t *msg = nullptr;
    ASSERT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "AddOrder", &msg), MV_ERR_OK);
    // MV_POST_WANT_REPLY makes post send with W6MQAsyncSendMsg instead of W6MQPostMsg, so the last
    // case needs the flag to reach its fault.
    struct Step {
        const char *fault;
        uint32_t flags;
        const char *line;
    } steps[] = {
        {"W6MsgSetBody", 0, "post: W6MsgSetBody failed with error: 0x8."},
        {"W6MsgSetFieldStr", 0, "post: W6MsgSetFieldStr failed with error: 0x8."},
        {"W6MsgSetFieldUINT32", 0, "post: W6MsgSetFieldUINT32 failed with error: 0x8."},
        {"W6MQPostMsg", 0, "post: W6MQPostMsg failed with error: 0x8."},
        {"W6MQAsyncSendMsg", MV_POST_WANT_REPLY, "post: W6MQAsyncSendMsg failed with error: 0x8."},
    };
    for (const Step &step : steps) {
        w6test_fail(step.fault, W6ERR_INTERNAL, 1);
        EXPECT_EQ(mv_pub_post(publisher, msg, step.flags), MV_ERR_INTERNAL) << step.fault;
        EXPECT_TRUE(logged(step.line)) << logText();
        w6test_reset();
    }
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
}

TEST_F(PublisherTest, GetconnAndGetnameReportTheBinding)
{
    mv_conn_t *conn = offlineConnection();
    mv_publisher_t *publisher = newPublisher("w6mq://orders;name=desk", conn);
    mv_conn_t *bound = nullptr;
    EXPECT_EQ(mv_pub_getconn(publisher, &bound), MV_ERR_OK);
    EXPECT_EQ(bound, conn);
    const char *name = nullptr;
    EXPECT_EQ(mv_pub_getname(publisher, &name), MV_ERR_OK);
    EXPECT_STREQ(name, "desk");
    mv_publisher_t *found = nullptr;
    // The name given in the URL is also the lookup key, the successful counterpart to looking up p
    // after a refused init.
    EXPECT_EQ(mv_pub_get("desk", &found), MV_ERR_OK);
    EXPECT_EQ(found, publisher);
}

} // namespace
} // namespace messaging_test
