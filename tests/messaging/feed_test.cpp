// The publisher and its reply listener against the demo feed's order
// service: the scheme comes from the router's repository, the reply is the
// service's own, and an accepted order shows in the feed's order stream.
#include <cstring>

#include "messaging/messaging_fixture.h"
#include "support/feed_process.h"
#include "w6sys.h"

namespace messaging_test {
namespace {

using namespace std::chrono_literals;

// Walks the linked lists of messages and fields by name and returns null when either name is
// missing, so callers check the result before they use its offset.
const mv_field_desc_t *fieldNamed(const mv_scheme_desc_t *scheme, const char *message, const char *field)
{
    for (const mv_message_desc_t *m = scheme->messages; m != nullptr; m = m->next) {
        if (std::strcmp(m->name, message) != 0)
            continue;
        for (const mv_field_desc_t *f = m->fields; f != nullptr; f = f->next) {
            if (std::strcmp(f->name, field) == 0)
                return f;
        }
    }
    return nullptr;
}

class FeedTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        // A fatal failure inside startRouter() returns from that function alone; the wrapper makes
        // SetUp() stop as well. The router has to come first because the feed is started with its
        // address.
        ASSERT_NO_FATAL_FAILURE(startRouter());
        ASSERT_TRUE(feed_.start(W6FEED_PATH, server_.url(), {"--quiet", "--rate", "2"}));
        ASSERT_TRUE(feed_.waitServing()) << feed_.logText();
    }

    // The feed serves: the service's scheme is in the repository.
    mv_publisher_t *openOrderPublisher(const std::string &keys)
    {
        // The name given here, orders, is what the reply listeners refer to with ref=orders; the
        // two have to match for a reply to find its listener.
        mv_publisher_t *publisher = newPublisher("w6mq://demo_orders;name=orders" + keys, conn_);
        const mv_scheme_desc_t *scheme = nullptr;
        EXPECT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK) << logText();
        EXPECT_EQ(mv_pub_getscheme(publisher, &scheme), MV_ERR_OK);
        // EXPECT lets the function run on after a failure, so a missing scheme is reported as null
        // and the caller's ASSERT_NE ends the test before the publisher is used.
        return scheme != nullptr ? publisher : nullptr;
    }

    morva::test::FeedProcess feed_;
};

// Writes a value text into the record's field of that name with the
// platform's own conversion.
void setField(const mv_scheme_desc_t *scheme, mv_msg_data_t *msg, const char *field, const char *text)
{
    // The message is looked up by the record's own msg_name, so the record must come from
    // mv_pub_msgnew with a name. A failed assertion here leaves setField() but not the calling
    // test, which goes on with the field unset.
    const mv_field_desc_t *f = fieldNamed(scheme, msg->msg_name, field);
    ASSERT_NE(f, nullptr) << field;
    // A local copy, because the conversion takes the size through a pointer and the descriptor is
    // const; going in, it is the room the field has.
    uint32_t size = f->size;
    ASSERT_EQ(W6StrToW6Type(static_cast<uint8_t *>(msg->data) + f->offset, &size, nullptr, f->type, 0, 0, text, 0),
              W6ERR_OK)
        << field;
}

TEST_F(FeedTest, AddOrderIsAnsweredAndShowsInTheOrderStream)
{
    mv_publisher_t *publisher = openOrderPublisher("");
    ASSERT_NE(publisher, nullptr);
    const mv_scheme_desc_t *scheme = nullptr;
    mv_pub_getscheme(publisher, &scheme);
    Inbox &replies = makeInbox();
    mv_listener_t *replyListener = newListener("w6mqreply://;ref=orders", conn_, replies);
    // Both listeners are opened before the order is posted, so they are in place when the reply
    // and the new row arrive.
    ASSERT_EQ(mv_lsn_open(replyListener, nullptr), MV_ERR_OK);
    Inbox &stream = makeInbox();
    mv_listener_t *streamListener = newListener("w6repl://DEMO_TRADES", conn_, stream);
    ASSERT_EQ(mv_lsn_open(streamListener, nullptr), MV_ERR_OK);

    mv_msg_data_t *msg = nullptr;
    ASSERT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "AddOrder", &msg), MV_ERR_OK);
    setField(scheme, msg, "isin", "DEMO00000001");
    setField(scheme, msg, "side", "1");
    setField(scheme, msg, "price", "101.25");
    setField(scheme, msg, "qty", "7");
    setField(scheme, msg, "client", "morva-test");
    // The reply carries this number back, which ties it to the request.
    msg->user_id = 4242;
    ASSERT_EQ(mv_pub_post(publisher, msg, MV_POST_WANT_REPLY), MV_ERR_OK) << logText();
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);

    // Ends on a timeout notice as well as on a reply, so the next assertion can tell an unanswered
    // request from a wait that ran out.
    ASSERT_TRUE(pumpUntil([&] { return replies.count(MV_MSG_DATA) + replies.count(MV_MSG_MQ_TIMEOUT) > 0; }));
    ASSERT_EQ(replies.count(MV_MSG_DATA), 1u) << "the request timed out";
    const Seen &reply = replies.last(MV_MSG_DATA);
    EXPECT_EQ(reply.msgId, 200u);
    EXPECT_EQ(reply.msgIndex, 2u);
    EXPECT_EQ(reply.msgName, "AddOrderReply");
    EXPECT_EQ(reply.userId, 4242u);
    const mv_field_desc_t *code = fieldNamed(scheme, "AddOrderReply", "code");
    const mv_field_desc_t *orderId = fieldNamed(scheme, "AddOrderReply", "orderId");
    const mv_field_desc_t *message = fieldNamed(scheme, "AddOrderReply", "message");
    ASSERT_TRUE(code && orderId && message);
    // Starts as a failure, so a result that was never copied cannot pass for the 0 of an accepted
    // order.
    int32_t result = -1;
    int64_t id = 0;
    std::memcpy(&result, reply.data.data() + code->offset, 4);
    std::memcpy(&id, reply.data.data() + orderId->offset, 8);
    EXPECT_EQ(result, 0) << reinterpret_cast<const char *>(reply.data.data() + message->offset);
    EXPECT_GT(id, 0);

    // The order reaches the stream read on the same connection.
    auto placed = [&] {
        // The feed places orders of its own, so the row is found by its id: the first eight bytes
        // are its replID, which equals the orderId of the reply. The size is tested before the
        // copy, and && keeps that order.
        for (const Seen &seen : stream.seen) {
            int64_t replId = 0;
            if (seen.type == MV_MSG_REPLDATA && seen.msgName == "orders" && seen.data.size() >= 8 &&
                (std::memcpy(&replId, seen.data.data(), 8), replId == id))
                return &seen;
        }
        return static_cast<const Seen *>(nullptr);
    };
    ASSERT_TRUE(pumpUntil([&] { return placed() != nullptr; }));
    const mv_scheme_desc_t *streamScheme = nullptr;
    // Offsets in a stream row come from the stream's own scheme; the one above describes the order
    // service's messages.
    ASSERT_EQ(mv_lsn_getscheme(streamListener, &streamScheme), MV_ERR_OK);
    const mv_field_desc_t *client = fieldNamed(streamScheme, "orders", "client");
    ASSERT_NE(client, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(placed()->data.data() + client->offset), "morva-test");
}

TEST_F(FeedTest, RawRequestsAreAnsweredRaw)
{
    mv_publisher_t *publisher = openOrderPublisher(";format=raw");
    ASSERT_NE(publisher, nullptr);
    const mv_scheme_desc_t *scheme = nullptr;
    mv_pub_getscheme(publisher, &scheme);
    Inbox &replies = makeInbox();
    mv_listener_t *listener = newListener("w6mqreply://;ref=orders;format=raw", conn_, replies);
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    mv_msg_data_t *msg = nullptr;
    ASSERT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "DelOrder", &msg), MV_ERR_OK);
    // An id the feed is expected not to know, so the reply is a refusal and its code differs from
    // the 0 of success.
    setField(scheme, msg, "orderId", "987654321");
    msg->user_id = 5;
    ASSERT_EQ(mv_pub_post(publisher, msg, MV_POST_WANT_REPLY), MV_ERR_OK);
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return replies.count(MV_MSG_DATA) > 0; }));
    const Seen &reply = replies.last(MV_MSG_DATA);
    EXPECT_EQ(reply.msgName, "DelOrderReply");
    EXPECT_EQ(reply.userId, 5u);
    // A raw body is the reply record as laid out by the scheme.
    const mv_message_desc_t *delReply = scheme->messages->next->next->next;
    // The descriptor was reached by position, as the fourth message of the scheme, so its name is
    // checked before its size is relied on.
    ASSERT_STREQ(delReply->name, "DelOrderReply");
    ASSERT_GE(reply.data.size(), delReply->size);
    int32_t code = 0;
    std::memcpy(&code, reply.data.data(), 4);
    EXPECT_EQ(code, 1); // no such order
}

TEST_F(FeedTest, SystemPublisherLogsInAndOutThroughTheLoginService)
{
    mv_publisher_t *publisher = newPublisher("w6sys://", conn_);
    ASSERT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK);
    auto post = [&](uint32_t msgId, const char *text) {
        mv_msg_data_t *msg = nullptr;
        // This publisher's messages are allocated by size instead of by a scheme name: the body is
        // the text with its terminator, hence the + 1, and msg_id says what is asked for.
        EXPECT_EQ(mv_pub_msgalloc(publisher, MV_MSG_DATA, std::strlen(text) + 1, &msg), MV_ERR_OK);
        std::memcpy(msg->data, text, std::strlen(text) + 1);
        msg->msg_id = msgId;
        uint32_t code = mv_pub_post(publisher, msg, 0);
        mv_pub_msgfree(publisher, msg);
        return code;
    };
    // The feed starts its login service with the market: try until it answers.
    ASSERT_TRUE(morva::test::waitUntil([&] { return post(MV_SYSPOST_LOGIN, "trader:secret") == MV_ERR_OK; }));
    EXPECT_EQ(post(MV_SYSPOST_LOGOUT, ""), MV_ERR_OK);
    // A user name that is no subject token is refused.
    EXPECT_EQ(post(MV_SYSPOST_LOGIN, "no body"), MV_ERR_INVALIDARGUMENT);
}

} // namespace
} // namespace messaging_test
