// The reply listener's life without traffic: init, binding to its
// publisher by name, OPEN and CLOSE, and what it answers when unbound.
#include <ostream>

#include "messaging/messaging_fixture.h"

namespace messaging_test {
namespace {

// No test on this fixture starts a router: conn_ comes from offlineConnection(), which is enough
// to create, open and close publishers and listeners.
class ReplyListenerTest : public MessagingTest {
protected:
    void SetUp() override
    {
        // GoogleTest calls just the most derived SetUp, so the base one has to be called by hand,
        // and before the connection is made.
        MessagingTest::SetUp();
        conn_ = offlineConnection();
    }
};

class ReplyListenerInitTest : public ReplyListenerTest, public testing::WithParamInterface<InitCase> {};

TEST_P(ReplyListenerInitTest, Refuses)
{
    const InitCase &c = GetParam();
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = nullptr;
    // The inbox is the callback's closure, so a message sent during a refused init would show up
    // in inbox.seen. The log line is compared too, because missing environment parts also give
    // MV_ERR_INVALIDARGUMENT.
    EXPECT_EQ(mv_lsn_new(c.withConnection ? conn_ : nullptr, c.url, Inbox::callback, &inbox, &listener), c.code);
    EXPECT_EQ(listener, nullptr);
    EXPECT_TRUE(logged(c.line)) << logText();
    EXPECT_TRUE(inbox.seen.empty());
}

// Each row has a single fault: the URL without a connection does carry a ref, and the rows with a
// bad ref do have a connection. A missing ref and an empty one end in the same refusal. The label
// becomes the end of the test's name, so labels must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Urls, ReplyListenerInitTest,
    testing::Values(InitCase{"NoConnection", "w6mqreply://;ref=pub", false, MV_ERR_UNSUPPORTED,
                             "init: unsupported conn type was input."},
                    InitCase{"NoRef", "w6mqreply://;name=r", true, MV_ERR_INVALIDARGUMENT, "init: ref is empty."},
                    InitCase{"EmptyRef", "w6mqreply://;ref=", true, MV_ERR_INVALIDARGUMENT, "init: ref is empty."}),
    [](const testing::TestParamInfo<InitCase> &info) { return info.param.label; });

// Opens environments of its own, so it makes no connection in SetUp.
using ReplyListenerEnvironmentTest = MessagingTest;

TEST_F(ReplyListenerEnvironmentTest, InitNeedsMessagingAndReplicationParts)
{
    // Each settings string leaves out one of the two parts, so either one missing must be enough
    // for a refusal.
    for (const char *settings : {"log=std;subsystems=mq", "log=std;subsystems=replclient"}) {
        // Ends the environment in use before another is opened; the logger is therefore registered
        // anew in each pass.
        mv_env_close();
        ASSERT_EQ(mv_env_open(settings), MV_ERR_OK);
        RecordingLogger log("morva.listener");
        morva::Environment::current()->registry().registerLogger(log.category(), &log);
        // Without the messaging part no connection can be made: the parts
        // are checked first.
        mv_conn_t *conn = nullptr;
        Inbox &inbox = makeInbox();
        mv_listener_t *listener = nullptr;
        // With both parts in place a null connection gives MV_ERR_UNSUPPORTED, as the NoConnection
        // case shows, so the different code here tells which check came first.
        EXPECT_EQ(mv_lsn_new(conn, "w6mqreply://;ref=pub", Inbox::callback, &inbox, &listener),
                  MV_ERR_INVALIDARGUMENT);
        ASSERT_FALSE(log.lines.empty()) << settings;
        EXPECT_NE(log.lines.back().find("init: zenda Mq, ReplClient not initialized."), std::string::npos);
        // The logger is a local of this pass, so the registry has to let go of it before the pass
        // ends.
        morva::Environment::current()->registry().releaseLogger(&log);
    }
}

TEST_F(ReplyListenerTest, OpenFindsOnlyMessagePublishersByRef)
{
    // This publisher can be found by its name but is of another kind, so the second case gets past
    // the lookup and fails on the type.
    newPublisher("w6sys://;name=system", nullptr);
    struct Case {
        const char *ref;
        const char *line;
    } cases[] = {
        {"nobody", "open: publisher not found by ref nobody."},
        {"system", "open: wrong publisher format, publisher is not PublisherW6MQ: system."},
    };
    for (const Case &c : cases) {
        Inbox &inbox = makeInbox();
        mv_listener_t *listener = newListener(std::string("w6mqreply://;ref=") + c.ref, conn_, inbox);
        EXPECT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_INVALIDARGUMENT);
        EXPECT_TRUE(logged(c.line)) << logText();
        // Starts at a value the check below does not expect, so a call that wrote nothing would be
        // noticed.
        uint32_t state = 99;
        mv_lsn_getstate(listener, &state);
        EXPECT_EQ(state, MV_STATE_CLOSED);
        EXPECT_TRUE(inbox.seen.empty());
    }
}

TEST_F(ReplyListenerTest, LifecycleDeliversOpenAndCloseAndFollowsThePublisher)
{
    // The publisher need not be open for a listener to bind to it.
    mv_publisher_t *publisher = newPublisher("w6mq://orders;name=pub;scheme=" + schemeUrl(), conn_);
    Inbox &inbox = makeInbox();
    // The callback's return value turns up in the log at open and at close, and both calls still
    // return MV_ERR_OK: a non-zero answer does not stop them.
    inbox.answer = 5;
    mv_listener_t *listener = newListener("w6mqreply://;ref=pub;name=replies", conn_, inbox);
    const mv_scheme_desc_t *scheme = nullptr;
    // The scheme comes from the publisher, and the listener is bound to it in open, not when it is
    // created.
    EXPECT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_INCORRECTSTATE);

    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    EXPECT_EQ(inbox.types(), std::vector<uint32_t>{MV_MSG_OPEN});
    EXPECT_EQ(inbox.seen[0].listener, listener);
    EXPECT_EQ(inbox.seen[0].conn, conn_);
    EXPECT_TRUE(inbox.seen[0].dataNull);
    EXPECT_TRUE(logged("open: user callback result is 5."));
    EXPECT_TRUE(logged("addHandler: 0x"));
    EXPECT_FALSE(logged("0x0x")) << logText();
    // The second open must not send another MV_MSG_OPEN; the list of types checked after the close
    // would show it.
    EXPECT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("open: incorrect state. state is MV_STATE_CLOSED."));

    // The listener answers with its publisher's scheme.
    ASSERT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK);
    const mv_scheme_desc_t *published = nullptr;
    mv_pub_getscheme(publisher, &published);
    EXPECT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_OK);
    // Pointers are compared: the listener hands out the publisher's own descriptor, not a copy.
    EXPECT_EQ(scheme, published);

    // Closing the publisher unbinds it; closing the listener then leaves the
    // publisher alone.
    ASSERT_EQ(mv_pub_close(publisher), MV_ERR_OK);
    EXPECT_TRUE(logged("close: notify listeners publisher is closing."));
    EXPECT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_INCORRECTSTATE);
    uint32_t state = 0;
    mv_lsn_getstate(listener, &state);
    // Losing its publisher does not close the listener. It stays active until its own close, which
    // still delivers MV_MSG_CLOSE.
    EXPECT_EQ(state, MV_STATE_ACTIVE);
    EXPECT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    EXPECT_EQ(inbox.types(), (std::vector<uint32_t>{MV_MSG_OPEN, MV_MSG_CLOSE}));
    EXPECT_TRUE(logged("close: user callback result is 5."));
    // Has to be checked before the listener is reopened, because the close after that does log a
    // removeHandler line.
    EXPECT_FALSE(logged("removeHandler"));
    EXPECT_EQ(mv_lsn_close(listener), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("close: incorrect state. listener state is MV_STATE_CLOSED."));

    // Reopened, it binds again; its close unbinds it from the publisher.
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    EXPECT_TRUE(logged("removeHandler: 0x"));
}

TEST_F(ReplyListenerTest, ClosingAClosedPublisherStillLetsItsListenersGo)
{
    mv_publisher_t *publisher = newPublisher("w6mq://orders;name=pub", conn_);
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = newListener("w6mqreply://;ref=pub", conn_, inbox);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    // The publisher was never opened, so its close is refused, yet the log shows that the
    // listeners were notified all the same.
    EXPECT_EQ(mv_pub_close(publisher), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("close: notify listeners publisher is closing."));
    const mv_scheme_desc_t *scheme = nullptr;
    EXPECT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_INCORRECTSTATE);
}

TEST_F(ReplyListenerTest, UnsupportedOperations)
{
    newPublisher("w6mq://orders;name=pub", conn_);
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = newListener("w6mqreply://;ref=pub", conn_, inbox);
    EXPECT_EQ(mv_lsn_setcallback(listener, Inbox::callback, nullptr), MV_ERR_UNSUPPORTED);
    mv_msg_t msg{MV_MSG_OPEN, 0, nullptr};
    mv_msg_t *copy = nullptr;
    EXPECT_EQ(mv_lsn_msgcopy(listener, &msg, &copy), MV_ERR_UNSUPPORTED);
    mv_conn_t *conn = nullptr;
    // The listener has not been opened at this point: its connection is known from creation on,
    // unlike its scheme.
    EXPECT_EQ(mv_lsn_getconn(listener, &conn), MV_ERR_OK);
    EXPECT_EQ(conn, conn_);
}

TEST_F(ReplyListenerTest, DestroyingThePublisherFirstLeavesTheListenerSafe)
{
    mv_publisher_t *publisher = newPublisher("w6mq://orders;name=pub", conn_);
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = newListener("w6mqreply://;ref=pub", conn_, inbox);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    destroyPublisher(publisher);
    // The listener was bound when its publisher went, so this close must manage without the
    // publisher and still succeed.
    EXPECT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    destroyListener(listener);
}

} // namespace
} // namespace messaging_test
