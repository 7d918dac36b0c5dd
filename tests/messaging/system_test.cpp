// The system listener and the system publisher: status messages from the
// platform status word of a live connection, and login and logout through
// the router's login service.
#include <cstring>

#include "messaging/messaging_fixture.h"
#include "messaging/service_responder.h"
#include "testing.h"

namespace messaging_test {
namespace {

using namespace std::chrono_literals;

// The payload is copied as a native 32-bit number. Data of any other size reads as 0, a value no
// test here expects, so a wrong size shows up as a failed comparison.
uint32_t valueOf(const Seen &seen)
{
    uint32_t value = 0;
    if (seen.data.size() == 4)
        std::memcpy(&value, seen.data.data(), 4);
    return value;
}

// (type, msg_id) of each delivered record, msg_id 0 for notices.
std::vector<std::pair<uint32_t, uint32_t>> sequence(const Inbox &inbox)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Seen &seen : inbox.seen)
        out.emplace_back(seen.type, seen.msgId);
    return out;
}

using Sequence = std::vector<std::pair<uint32_t, uint32_t>>;

// Empty on purpose: it only gives these tests a suite name of their own. The router and the
// connection, server_ and conn_, come from MessagingTest.
class SystemListenerTest : public MessagingTest {};

TEST_F(SystemListenerTest, OpenOnALiveConnectionTellsTheStatusBeforeOpen)
{
    // A failed ASSERT inside startRouter returns only from that helper. The macro makes the test
    // stop as well, so nothing below runs without a router.
    ASSERT_NO_FATAL_FAILURE(startRouter());
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = newListener("w6sys://;name=sys", conn_, inbox);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    // Nothing is pumped between the open and this check, so all three records must have arrived by
    // the time mv_lsn_open returns. It is an ASSERT because the lines below index into the inbox.
    ASSERT_EQ(sequence(inbox), (Sequence{{MV_MSG_DATA, MV_SYSMSG_CONN_OPENED},
                                         {MV_MSG_DATA, MV_SYSMSG_ROUTER_UP},
                                         {MV_MSG_OPEN, 0}}));
    EXPECT_EQ(valueOf(inbox.seen[0]), 2u);
    const Seen &up = inbox.seen[1];
    ASSERT_EQ(up.data.size(), 51u);
    EXPECT_STREQ(reinterpret_cast<const char *>(up.data.data()),
                 ("127.0.0.1:" + std::to_string(server_.port())).c_str());
    EXPECT_EQ(up.msgIndex, 0u);
    EXPECT_FALSE(up.named);
    EXPECT_EQ(up.userId, 0u);
    EXPECT_EQ(up.listener, listener);

    // Closing and opening again with the status unchanged tells nothing new.
    ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    pumpFor(100ms);
    // Three records from the first open, one for the close and one for the second open make 5.
    // Telling the two status messages again would make 7, and the pump before gives late ones time
    // to arrive.
    EXPECT_EQ(sequence(inbox).size(), 5u);
    EXPECT_EQ(inbox.seen[3].type, MV_MSG_CLOSE);
    EXPECT_EQ(inbox.seen[4].type, MV_MSG_OPEN);
}

TEST_F(SystemListenerTest, RouterGoingDownAndComingBackIsTold)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = newListener("w6sys://", conn_, inbox);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    // Drops what the open delivered, so that the counts and index 0 below refer to the router
    // going down.
    inbox.seen.clear();

    server_.kill();
    // The loss of the link is noticed some time after the kill, hence the wait. It ends at one or
    // more records, and the exact comparison that follows catches a surplus one.
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(MV_MSG_DATA) >= 1; }));
    EXPECT_EQ(sequence(inbox), (Sequence{{MV_MSG_DATA, MV_SYSMSG_ROUTER_DOWN}}));
    EXPECT_EQ(valueOf(inbox.seen[0]), 0x10000u);

    // The lost link leaves the connection in MV_STATE_ERROR; the client
    // opens it again once the router is back, as a client's pump does.
    ASSERT_TRUE(server_.start()) << server_.logText();
    uint32_t state = 0;
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_ERROR);
    ASSERT_EQ(mv_conn_close(conn_), MV_ERR_OK);
    ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(MV_MSG_DATA) >= 2; }));
    // The listener stays open throughout. Closing the failed connection and opening it again must
    // add only the router-up message, with no message about the connection itself being closed or
    // opened.
    EXPECT_EQ(sequence(inbox), (Sequence{{MV_MSG_DATA, MV_SYSMSG_ROUTER_DOWN}, {MV_MSG_DATA, MV_SYSMSG_ROUTER_UP}}));
}

TEST_F(SystemListenerTest, ClosingTheConnectionIsTold)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = newListener("w6sys://", conn_, inbox);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    inbox.seen.clear();
    ASSERT_EQ(mv_conn_close(conn_), MV_ERR_OK);
    uint32_t state = 0;
    // The state is not compared, only the success of the query. No pump runs in this test, so the
    // message must be in the inbox after the close and this call.
    ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
    ASSERT_EQ(sequence(inbox), (Sequence{{MV_MSG_DATA, MV_SYSMSG_CONN_CLOSED}}));
    EXPECT_EQ(valueOf(inbox.seen[0]), 1u);
}

TEST_F(SystemListenerTest, WithoutConnectionOnlyOpenAndCloseAreDelivered)
{
    Inbox &inbox = makeInbox();
    // The value the callback returns. The log lines checked at the end show it, while open and
    // close still return MV_ERR_OK, so the answer does not veto either of them.
    inbox.answer = 3;
    mv_listener_t *listener = newListener("w6sys://", nullptr, inbox);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    EXPECT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_INCORRECTSTATE);
    // The text speaks of a connection, but this listener has none: the state meant is the
    // listener's own, which is no longer closed after the first open.
    EXPECT_TRUE(logged("open: connection state 3 != MV_STATE_CLOSED."));
    ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    EXPECT_EQ(mv_lsn_close(listener), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("close: incorrect state. listener state is MV_STATE_CLOSED."));
    EXPECT_EQ(sequence(inbox), (Sequence{{MV_MSG_OPEN, 0}, {MV_MSG_CLOSE, 0}}));
    EXPECT_EQ(inbox.seen[0].conn, nullptr);
    EXPECT_TRUE(logged("open: user callback result is 3."));
    EXPECT_TRUE(logged("close: user callback result is 3."));
}

TEST_F(SystemListenerTest, PlatformFailuresAtOpen)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = newListener("w6sys://", conn_, inbox);

    // No status word: the open fails and leaves no registration behind.
    w6test_fail("W6MQGetStatus", W6ERR_INTERNAL, 1);
    // The failure is set for a single call, so the second open further down gets its status word
    // without any reset.
    EXPECT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_INTERNAL);
    EXPECT_TRUE(logged("getstate: W6MQGetStatus failed with error: 0x8."));
    EXPECT_TRUE(inbox.seen.empty());
    // The check before this one covers what the open itself delivered; pumping gives a leftover
    // registration the chance to deliver something late.
    pumpFor(50ms);
    EXPECT_TRUE(inbox.seen.empty());

    // No node name: the router-up message is left out.
    w6test_fail("W6MQGetNodeName", W6ERR_INTERNAL, 1);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    // The open that failed has not used up the status: the connection message is still told here,
    // unlike on a reopen after a successful open. Only the message that carries the node name is
    // missing.
    EXPECT_EQ(sequence(inbox), (Sequence{{MV_MSG_DATA, MV_SYSMSG_CONN_OPENED}, {MV_MSG_OPEN, 0}}));
}

TEST_F(SystemListenerTest, StatusMessageThatCannotBeAllocatedIsSkipped)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = newListener("w6sys://", conn_, inbox);
    // Only the first allocation fails. The connection message comes first and is lost; the router
    // message is allocated after it and arrives, and the open still succeeds.
    w6test_fail("W6MsgCreateMessage", W6ERR_NO_MEMORY, 1);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    EXPECT_TRUE(logged("msgalloc: W6MsgCreateMessage failed with error: 0x2."));
    EXPECT_EQ(sequence(inbox), (Sequence{{MV_MSG_DATA, MV_SYSMSG_ROUTER_UP}, {MV_MSG_OPEN, 0}}));
}

TEST_F(SystemListenerTest, CallbackCanBeReplaced)
{
    Inbox &first = makeInbox();
    Inbox &second = makeInbox();
    mv_listener_t *listener = newListener("w6sys://", nullptr, first);
    // Replaces the function's context as well as the function, before the open, so even
    // MV_MSG_OPEN goes to the second inbox.
    ASSERT_EQ(mv_lsn_setcallback(listener, Inbox::callback, &second), MV_ERR_OK);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    EXPECT_TRUE(first.seen.empty());
    EXPECT_EQ(second.types(), std::vector<uint32_t>{MV_MSG_OPEN});
    const mv_scheme_desc_t *scheme = nullptr;
    // A system listener refuses the question for a scheme, whereas the system publisher answers it
    // with MV_ERR_OK and a null scheme.
    EXPECT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_INVALIDARGUMENT);
    mv_msg_t msg{MV_MSG_OPEN, 0, nullptr};
    mv_msg_t *copy = nullptr;
    EXPECT_EQ(mv_lsn_msgcopy(listener, &msg, &copy), MV_ERR_UNSUPPORTED);
    EXPECT_EQ(mv_lsn_freemsgcopy(listener, &msg), MV_ERR_UNSUPPORTED);
}

// Adds a helper that takes one message through its whole life: allocate, fill, post and free.
class SystemPublisherTest : public MessagingTest {
protected:
    // Posts a login (msg_id 1) or logout (2) with `text` as data.
    uint32_t post(mv_publisher_t *publisher, uint32_t msgId, const std::string &text)
    {
        mv_msg_data_t *msg = nullptr;
        // The size includes the terminator: "alice" takes 6 bytes here, and the login service is
        // expected to receive 5.
        EXPECT_EQ(mv_pub_msgalloc(publisher, MV_MSG_DATA, text.size() + 1, &msg), MV_ERR_OK);
        // EXPECT does not stop the helper, so a missing message must not be written to. No caller
        // expects MV_ERR_INTERNAL, so the calling test fails too.
        if (msg == nullptr)
            return MV_ERR_INTERNAL;
        std::memcpy(msg->data, text.c_str(), text.size() + 1);
        msg->msg_id = msgId;
        // Posting leaves the message with the caller. The result is kept so that the message is
        // freed whether or not the post succeeded.
        uint32_t code = mv_pub_post(publisher, msg, 0);
        EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
        return code;
    }
};

TEST_F(SystemPublisherTest, RefusesToOpenWhileTheConnectionIsNotActive)
{
    mv_conn_t *conn = offlineConnection(); // made, never opened
    mv_publisher_t *publisher = newPublisher("w6sys://;name=sys", conn);
    EXPECT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("open: connection state is not MV_STATE_ACTIVE."));
    EXPECT_TRUE(logged("open: publisher state changed to MV_STATE_ERROR."));
    uint32_t state = 0;
    mv_pub_getstate(publisher, &state);
    EXPECT_EQ(state, MV_STATE_ERROR);
    // The refused open left the publisher in MV_STATE_ERROR, not closed, so a new attempt is
    // refused for that reason until a close resets it.
    EXPECT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("open: connection state 1 != MV_STATE_CLOSED."));
    // Closing is allowed from the error state and leads back to closed, which is why the second
    // close is refused.
    EXPECT_EQ(mv_pub_close(publisher), MV_ERR_OK);
    EXPECT_EQ(mv_pub_close(publisher), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("close: incorrect state. state is MV_STATE_CLOSED."));

    // Posting needs an active connection, whatever the publisher's state.
    EXPECT_EQ(post(publisher, MV_SYSPOST_LOGIN, "alice"), MV_ERR_INCORRECTSTATE);

    // Without a connection it cannot open either.
    mv_publisher_t *unbound = newPublisher("w6sys://", nullptr);
    EXPECT_EQ(mv_pub_open(unbound, nullptr), MV_ERR_INCORRECTSTATE);
}

TEST_F(SystemPublisherTest, OpenPassesOnAFailingConnectionState)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    mv_publisher_t *publisher = newPublisher("w6sys://", conn_);
    w6test_fail("W6MQGetStatus", W6ERR_INTERNAL, 1);
    EXPECT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_INTERNAL);
    // Starts at a value other than the expected one, so the check fails if nothing is written. A
    // failing state query leaves the publisher closed, while a connection found inactive puts it
    // in MV_STATE_ERROR.
    uint32_t state = 99;
    mv_pub_getstate(publisher, &state);
    EXPECT_EQ(state, MV_STATE_CLOSED);
}

TEST_F(SystemPublisherTest, LogsInAndOutThroughTheLoginService)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    ServiceResponder login, logout;
    ASSERT_TRUE(login.start(server_.url(), "w6.sys.login", [](const Request &request) {
        // The reply body is a four-byte result: 1 for "bad", 0 for any other login. The post of
        // "bad" below turns the 1 into MV_ERR_INVALIDARGUMENT.
        uint32_t result = request.body == std::vector<uint8_t>{'b', 'a', 'd'} ? 1 : 0;
        std::vector<uint8_t> body(4);
        std::memcpy(body.data(), &result, 4);
        return Reply{true, {}, "", body};
    }));
    ASSERT_TRUE(logout.start(server_.url(), "w6.sys.logout", [](const Request &) {
        return Reply{true, {}, "", {0, 0, 0, 0}};
    }));
    mv_publisher_t *publisher = newPublisher("w6sys://", conn_);
    ASSERT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK);
    EXPECT_TRUE(logged("open: publisher state changed to MV_STATE_ACTIVE."));
    // A non-null start value proves that the call itself writes the null; starting from null, the
    // check would pass even if nothing were written.
    const mv_scheme_desc_t *scheme = reinterpret_cast<const mv_scheme_desc_t *>(0x1);
    EXPECT_EQ(mv_pub_getscheme(publisher, &scheme), MV_ERR_OK);
    EXPECT_EQ(scheme, nullptr);
    mv_msg_data_t *msg = nullptr;
    EXPECT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "x", &msg), MV_ERR_UNSUPPORTED);

    EXPECT_EQ(post(publisher, MV_SYSPOST_LOGIN, "alice"), MV_ERR_OK);
    ASSERT_EQ(login.requestCount(), 1u);
    EXPECT_EQ(login.requests()[0].body, (std::vector<uint8_t>{'a', 'l', 'i', 'c', 'e'}));
    EXPECT_EQ(post(publisher, MV_SYSPOST_LOGOUT, ""), MV_ERR_OK);
    ASSERT_EQ(logout.requestCount(), 1u);
    // The logout was posted with empty text, yet the service receives "alice": the body comes from
    // the earlier login and not from the posted record.
    EXPECT_EQ(logout.requests()[0].body, (std::vector<uint8_t>{'a', 'l', 'i', 'c', 'e'}));

    EXPECT_EQ(post(publisher, MV_SYSPOST_LOGIN, "bad"), MV_ERR_INVALIDARGUMENT);
    // Logged out already: the platform refuses a second logout.
    EXPECT_EQ(post(publisher, 7, ""), MV_ERR_INVALIDARGUMENT);
}

TEST_F(SystemPublisherTest, LoginTextEndsWithTheRecordsData)
{
    ASSERT_NO_FATAL_FAILURE(startRouter());
    ServiceResponder login;
    ASSERT_TRUE(login.start(server_.url(), "w6.sys.login", [](const Request &) {
        return Reply{true, {}, "", {0, 0, 0, 0}};
    }));
    mv_publisher_t *publisher = newPublisher("w6sys://", conn_);
    ASSERT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK);
    mv_msg_data_t *msg = nullptr;
    // Allocated by hand because post() always adds a terminator. With a size of 3 the text can
    // only end where the data ends.
    ASSERT_EQ(mv_pub_msgalloc(publisher, MV_MSG_DATA, 3, &msg), MV_ERR_OK);
    std::memcpy(msg->data, "bobXXXX", 3); // no terminator within the data
    static_cast<char *>(msg->data)[3] = 'X'; // the padding after it is not text either
    msg->msg_id = MV_SYSPOST_LOGIN;
    EXPECT_EQ(mv_pub_post(publisher, msg, 0), MV_ERR_OK);
    msg->type = MV_MSG_REPLDATA;
    // The same message is posted again under a type the publisher refuses. The request count of 1
    // below shows that this second post never reached the login service.
    EXPECT_EQ(mv_pub_post(publisher, msg, 0), MV_ERR_INVALIDARGUMENT);
    msg->type = MV_MSG_DATA;
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
    ASSERT_EQ(login.requestCount(), 1u);
    EXPECT_EQ(login.requests()[0].body, (std::vector<uint8_t>{'b', 'o', 'b'}));
}

// Destroying an object that the client closed first, as it should, logs no
// error: done closes only what is still open.
TEST_F(SystemPublisherTest, DestroyingClosedObjectsLogsNoError)
{
    Inbox &inbox = makeInbox();
    mv_conn_t *conn = offlineConnection();
    // Named svc because the reply listener below refers to it with ref=svc, so the publisher is
    // made first. None of these objects is ever opened, and no router is needed.
    mv_publisher_t *mq = newPublisher("w6mq://orders;name=svc;scheme=" + schemeUrl(), conn);
    mv_publisher_t *sys = newPublisher("w6sys://", conn);
    mv_listener_t *reply = newListener("w6mqreply://;ref=svc", conn, inbox);
    mv_listener_t *sysListener = newListener("w6sys://", conn, inbox);
    for (mv_listener_t *listener : {reply, sysListener})
        ASSERT_NE(listener, nullptr) << logText();
    for (mv_publisher_t *publisher : {mq, sys})
        ASSERT_NE(publisher, nullptr) << logText();
    // The listeners go first, so the one that refers to svc is gone before that publisher is.
    destroyListener(reply);
    destroyListener(sysListener);
    destroyPublisher(mq);
    destroyPublisher(sys);
    // These words are part of what a refused close logs, so a destroy that closed an already
    // closed object would be caught here.
    EXPECT_FALSE(logged("incorrect state")) << logText();
}

} // namespace
} // namespace messaging_test
