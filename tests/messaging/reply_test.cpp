// Posts and replies through a real router: a publisher posts to a test
// service, reply listeners deliver what comes back.
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "messaging/messaging_fixture.h"
#include "messaging/service_responder.h"
#include "w6sys.h"

namespace messaging_test {
namespace {

using namespace std::chrono_literals;

// The largest size_t, reported as the index of a reply whose type matches no message of the
// scheme. Real indexes count from 0, so AddOrderReply has 1.
constexpr size_t kUnknownIndex = static_cast<size_t>(-1);

// Adds no terminating zero, unlike the text in orderReplyBody().
std::vector<uint8_t> bytesOf(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Copies the value in the host's byte order, so T must be trivially copyable. On a little-endian
// host an int32_t 7 becomes 07 00 00 00.
template <typename T>
void append(std::vector<uint8_t> &body, T value)
{
    // The old size is kept before the resize, as it is where the value goes; data() is read after
    // it, because growing may move the buffer.
    size_t at = body.size();
    body.resize(at + sizeof value);
    std::memcpy(body.data() + at, &value, sizeof value);
}

// The binary body of AddOrderReply (i4 code, c20 text).
std::vector<uint8_t> orderReplyBody(int32_t code, const std::string &text)
{
    std::vector<uint8_t> body;
    append(body, code);
    // The length counts the terminating zero. For code 7 and "accepted" the body is 4 + 4 + 9 = 17
    // bytes, while the parsed message always takes 25.
    append(body, static_cast<uint32_t>(text.size() + 1));
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return body;
}

class ReplyTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        // A failed ASSERT inside startRouter() returns from that function alone; the wrapper makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(startRouter());
    }

    // Serves "orders" with `answer`.
    void serve(ServiceResponder::Answer answer)
    {
        // Has to come before the first post: a service nobody serves is reported as having no
        // responders. start() returns true after a flush, so the server knows the subscription by
        // then.
        ASSERT_TRUE(responder_.start(server_.url(), serviceSubject("orders"), std::move(answer)));
    }

    mv_publisher_t *openPublisher(const std::string &keys)
    {
        // The keys are appended to the URL as they are, so they must be empty or begin with a
        // semicolon, as ";timeout=200" does. The name is fixed to pub, which is what
        // openListener() refers to.
        mv_publisher_t *publisher = newPublisher("w6mq://orders;name=pub;scheme=" + schemeUrl() + keys, conn_);
        if (publisher != nullptr) {
            EXPECT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK) << logText();
        }
        return publisher;
    }

    mv_listener_t *openListener(const std::string &keys, Inbox &inbox)
    {
        // The listener looks up its publisher by name when it opens, so openPublisher() has to be
        // called first.
        mv_listener_t *listener = newListener("w6mqreply://;ref=pub" + keys, conn_, inbox);
        if (listener != nullptr) {
            EXPECT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK) << logText();
        }
        return listener;
    }

    // Posts AddOrder with `userId`, expecting a reply.
    void postOrder(mv_publisher_t *publisher, uint32_t userId, uint32_t flags = MV_POST_WANT_REPLY)
    {
        // Sets nothing but the user id, so the other fields go out as mv_pub_msgnew() and the post
        // leave them. The message is freed right after the post, before a reply has been pumped,
        // so nothing may rely on it later.
        mv_msg_data_t *msg = nullptr;
        ASSERT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "AddOrder", &msg), MV_ERR_OK);
        msg->user_id = userId;
        EXPECT_EQ(mv_pub_post(publisher, msg, flags), MV_ERR_OK) << logText();
        EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
    }

    bool waitFor(const Inbox &inbox, uint32_t type, size_t count = 1)
    {
        // Counts from the creation of the inbox, not from this call: to wait for a second message
        // of a type, pass 2.
        return pumpUntil([&] { return inbox.count(type) >= count; });
    }

    // As a member of the derived fixture it is destroyed before the members of MessagingTest, and
    // its destructor stops the service.
    ServiceResponder responder_;
};

// The data of MV_MSG_MQ_TIMEOUT: the cause's code.
std::vector<uint8_t> causeBytes(uint32_t code)
{
    std::vector<uint8_t> bytes(sizeof code);
    std::memcpy(bytes.data(), &code, sizeof code);
    return bytes;
}

TEST_F(ReplyTest, BinaryReplyIsParsedIntoTheSchemesMessage)
{
    serve([](const Request &) { return Reply{true, 20, "", orderReplyBody(7, "accepted")}; });
    mv_publisher_t *publisher = openPublisher(";category=desk");
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = openListener("", inbox);
    // Nothing has been pumped yet, so MV_MSG_OPEN must have been delivered inside mv_lsn_open
    // itself.
    ASSERT_EQ(inbox.types(), std::vector<uint32_t>{MV_MSG_OPEN});

    postOrder(publisher, 77);
    ASSERT_TRUE(waitFor(inbox, MV_MSG_DATA)) << logText();
    const Seen &reply = inbox.last(MV_MSG_DATA);
    EXPECT_EQ(reply.listener, listener);
    EXPECT_EQ(reply.conn, conn_);
    EXPECT_EQ(reply.msgId, 20u);
    EXPECT_EQ(reply.msgIndex, 1u);
    EXPECT_EQ(reply.msgName, "AddOrderReply");
    // The service returns no user id in a header or in the body, so the library has to match the
    // reply to the post by itself.
    EXPECT_EQ(reply.userId, 77u);
    // The text field takes 21 bytes, 20 characters and a zero, whatever the length on the wire: 4
    // + 21 = 25.
    ASSERT_EQ(reply.data.size(), 25u); // i4 and c20: the message's own size
    int32_t code = 0;
    std::memcpy(&code, reply.data.data(), 4);
    EXPECT_EQ(code, 7);
    EXPECT_STREQ(reinterpret_cast<const char *>(reply.data.data() + 4), "accepted");

    // What the service received: the binary body of AddOrder, its id and the
    // category of the publisher.
    std::vector<Request> requests = responder_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, 10u);
    EXPECT_EQ(requests[0].category, "desk");
    const std::vector<uint8_t> &body = requests[0].body;
    // The first three terms are qty, the length of isin and "XS" with its zero. On the wire a text
    // takes its actual length, not the width of its field.
    ASSERT_EQ(body.size(), 4u + 4u + 3u + 9u + 11u);
    uint32_t qty = 0, isinLength = 0;
    std::memcpy(&qty, body.data(), 4);
    std::memcpy(&isinLength, body.data() + 4, 4);
    EXPECT_EQ(qty, 5u);
    EXPECT_EQ(isinLength, 3u);
    EXPECT_STREQ(reinterpret_cast<const char *>(body.data() + 8), "XS");
}

TEST_F(ReplyTest, RawFormatCarriesBodiesByteForByte)
{
    // Zeros at the start and in the middle would cut the body short if it were treated as text. As
    // AddOrderReply it would not parse either: the length field is incomplete.
    const std::vector<uint8_t> answer = {0x00, 0xFF, 0x10, 0x00, 0x7F};
    serve([&](const Request &) { return Reply{true, 20, "", answer}; });
    mv_publisher_t *publisher = openPublisher(";format=raw");
    Inbox &inbox = makeInbox();
    // The publisher's format governs what is posted and the listener's how replies are delivered,
    // so both are set to raw.
    openListener(";format=raw", inbox);

    mv_msg_data_t *msg = nullptr;
    ASSERT_EQ(mv_pub_msgalloc(publisher, MV_MSG_DATA, 6, &msg), MV_ERR_OK);
    std::memcpy(msg->data, "a\0b\xfe\x01z", 6);
    msg->msg_id = 555; // no message of the scheme: raw posts do not need one
    msg->user_id = 3;
    ASSERT_EQ(mv_pub_post(publisher, msg, MV_POST_WANT_REPLY), MV_ERR_OK) << logText();
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);

    ASSERT_TRUE(waitFor(inbox, MV_MSG_DATA));
    const Seen &reply = inbox.last(MV_MSG_DATA);
    EXPECT_EQ(reply.data, answer);
    // The body is left alone, but the type 20 is still looked up in the scheme, so a raw reply has
    // an index and a name too.
    EXPECT_EQ(reply.msgIndex, 1u);
    EXPECT_EQ(reply.msgName, "AddOrderReply");
    EXPECT_EQ(reply.userId, 3u);
    std::vector<Request> requests = responder_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, (std::vector<uint8_t>{'a', 0, 'b', 0xfe, 0x01, 'z'}));
    EXPECT_EQ(requests[0].type, 555u);
}

TEST_F(ReplyTest, TimeOutReachesListenersOfBothFormatsWithTheUserId)
{
    serve([](const Request &) { return Reply{false, {}, "", {}}; });
    mv_publisher_t *publisher = openPublisher(";timeout=200");
    Inbox &binary = makeInbox();
    Inbox &raw = makeInbox();
    openListener("", binary);
    openListener(";format=raw", raw);
    // Taken before the post, so the time measured cannot come out shorter than the time-out for
    // that reason.
    auto posted = std::chrono::steady_clock::now();
    postOrder(publisher, 41);
    // Both listeners are waited for, as one inbox may be filled while the other is still empty.
    ASSERT_TRUE(pumpUntil([&] { return binary.count(MV_MSG_MQ_TIMEOUT) == 1 && raw.count(MV_MSG_MQ_TIMEOUT) == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - posted, 200ms);
    for (const Inbox *inbox : {&binary, &raw}) {
        const Seen &timeout = inbox->last(MV_MSG_MQ_TIMEOUT);
        EXPECT_EQ(timeout.userId, 41u);
        // No message of the scheme stands behind a time-out, so id and index are 0 and there is no
        // name. Index 0 alone would look like the first message, so the missing name tells them
        // apart.
        EXPECT_EQ(timeout.msgId, 0u);
        EXPECT_EQ(timeout.msgIndex, 0u);
        EXPECT_FALSE(timeout.named);
        EXPECT_EQ(timeout.data, causeBytes(W6ERR_MQ_TIMEOUT)) << "the cause: nobody answered in time";
        EXPECT_EQ(inbox->count(MV_MSG_DATA), 0u);
    }
}

// Nobody serving is told at once, and as such: not as a time-out.
TEST_F(ReplyTest, ServiceNobodyServesIsToldAtOnceAsNoResponders)
{
    // No responder is started here. The long time-out ensures that a notice within the wait cannot
    // come from the time running out.
    mv_publisher_t *publisher =
        newPublisher("w6mq://nobody_here;name=pub;timeout=60000;scheme=" + schemeUrl(), conn_);
    ASSERT_EQ(mv_pub_open(publisher, nullptr), MV_ERR_OK);
    Inbox &inbox = makeInbox();
    openListener("", inbox);
    postOrder(publisher, 9);
    ASSERT_TRUE(waitFor(inbox, MV_MSG_MQ_TIMEOUT)) << "not within the wait, long before the 60 s time-out";
    EXPECT_EQ(inbox.last(MV_MSG_MQ_TIMEOUT).userId, 9u);
    // The message type is that of a time-out; the code in its data is what tells the two causes
    // apart.
    EXPECT_EQ(inbox.last(MV_MSG_MQ_TIMEOUT).data, causeBytes(W6ERR_MQ_NO_RESPONDERS));
}

TEST_F(ReplyTest, RepliesThatDoNotFitTheSchemeAreHandledAsThePartsSay)
{
    // Each request's qty (set from the user id) picks the reply.
    struct Case {
        // The ids run from 1 in posting order with one post per case, so the id is also the number
        // of requests the service has seen after that post. The wait for undelivered replies
        // relies on this; a new case must continue the numbering.
        uint32_t userId;
        Reply reply;
        bool delivered;
        const char *line;  // logged, or null
    } cases[] = {
        // Unknown type: delivered as received, with no index and no name.
        {1, Reply{true, 77, "", bytesOf("plain")}, true, "onReply: message invalid index."},
        // Ends inside the text: dropped.
        {2, Reply{true, 20, "", {1, 0, 0, 0, 9, 0, 0, 0, 'a'}}, false, "onReply: message parsing error."},
        // An empty body cannot be parsed.
        {3, Reply{true, 20, "", {}}, false, "onReply: message parsing error."},
        // System notices other than the time-out are dropped without a word.
        {4, Reply{true, 5, "W6_System", {}}, false, nullptr},
        // No W6_Type: dropped.
        {5, Reply{true, {}, "", orderReplyBody(1, "x")}, false, "MsgCallback: W6MsgCopyFieldUINT32 failed"},
        // Longer than the message: the rest is ignored.
        {6, Reply{true, 20, "", [] { auto b = orderReplyBody(6, "long"); b.push_back(0xEE); return b; }()}, true,
         nullptr},
    };
    serve([&](const Request &request) {
        uint32_t qty = 0;
        // Runs on a libnats thread. In the binary body qty is the first four bytes, where the loop
        // below has put the case's user id.
        std::memcpy(&qty, request.body.data(), 4);
        for (const Case &c : cases) {
            if (c.userId == qty)
                return c.reply;
        }
        return Reply{false, {}, "", {}};
    });
    mv_publisher_t *publisher = openPublisher("");
    Inbox &inbox = makeInbox();
    openListener("", inbox);
    for (const Case &c : cases) {
        // Both counts are taken before the post. Cases 2 and 3 log the same line, so for case 3
        // only a rise in the count shows that its own reply was refused.
        size_t before = inbox.seen.size();
        size_t lines = c.line != nullptr ? logCount(c.line) : 0;
        mv_msg_data_t *msg = nullptr;
        ASSERT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "AddOrder", &msg), MV_ERR_OK);
        // Overwrites qty, the first field of the record, with the case number that the service
        // reads back.
        std::memcpy(msg->data, &c.userId, 4);
        msg->user_id = c.userId;
        ASSERT_EQ(mv_pub_post(publisher, msg, MV_POST_WANT_REPLY), MV_ERR_OK);
        mv_pub_msgfree(publisher, msg);
        if (c.delivered) {
            ASSERT_TRUE(pumpUntil([&] { return inbox.seen.size() > before; })) << c.userId;
            EXPECT_EQ(inbox.seen.back().userId, c.userId);
        }
        if (c.line != nullptr) {
            EXPECT_TRUE(pumpUntil([&] { return logCount(c.line) > lines; })) << c.userId << "\n" << logText();
        }
        if (!c.delivered) {
            // A message that must not come cannot be waited for. The test waits until the service
            // has seen the request, then pumps a while longer so that a wrongly delivered reply
            // would have arrived.
            ASSERT_TRUE(pumpUntil([&] { return responder_.requestCount() >= c.userId; }));
            pumpFor(200ms);
            EXPECT_EQ(inbox.seen.size(), before) << c.userId;
        }
    }
    // Entry 0 is MV_MSG_OPEN, so entry 1 is the reply to case 1. Case 6 is the last one delivered
    // and therefore at the back.
    const Seen &unknown = inbox.seen[1];
    EXPECT_EQ(unknown.msgIndex, kUnknownIndex);
    EXPECT_FALSE(unknown.named);
    EXPECT_EQ(unknown.data, bytesOf("plain"));
    const Seen &longer = inbox.seen.back();
    // Still the size of the message: the extra byte 0xEE was not carried over.
    ASSERT_EQ(longer.data.size(), 25u);
    EXPECT_STREQ(reinterpret_cast<const char *>(longer.data.data() + 4), "long");
}

TEST_F(ReplyTest, EveryListenerOfThePublisherGetsEveryReplyInAddressOrder)
{
    serve([](const Request &) { return Reply{true, 20, "", orderReplyBody(1, "a")}; });
    mv_publisher_t *publisher = openPublisher("");
    std::vector<mv_listener_t *> order;
    Inbox &first = makeInbox();
    Inbox &second = makeInbox();
    // Both inboxes write to one list, which records the order across listeners. MV_MSG_OPEN also
    // passes through here and is left out.
    first.onSeen = second.onSeen = [&](const Seen &seen) {
        if (seen.type == MV_MSG_DATA)
            order.push_back(seen.listener);
    };
    mv_listener_t *a = openListener("", first);
    mv_listener_t *b = openListener("", second);
    postOrder(publisher, 1);
    postOrder(publisher, 2);
    // Two posts times two listeners make four deliveries.
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 4; }));
    mv_listener_t *low = std::min(a, b);
    mv_listener_t *high = std::max(a, b);
    // Both listeners get the first reply before either gets the second. Which of a and b lies
    // lower is up to the allocator, so the expectation is built from the addresses and not from
    // the order of opening.
    EXPECT_EQ(order, (std::vector<mv_listener_t *>{low, high, low, high}));
}

TEST_F(ReplyTest, UserStampIsWrittenAtEveryPost)
{
    serve([](const Request &) { return Reply{false, {}, "", {}}; });
    mv_publisher_t *publisher = openPublisher("");
    mv_msg_data_t *msg = nullptr;
    ASSERT_EQ(mv_pub_msgnew(publisher, MV_KEY_NAME, "AddOrder", &msg), MV_ERR_OK);
    const mv_scheme_desc_t *scheme = nullptr;
    ASSERT_EQ(mv_pub_getscheme(publisher, &scheme), MV_ERR_OK);
    // The stamp is the third field of the scheme's first message; the name check below guards the
    // walk along the list.
    const mv_field_desc_t *moment = scheme->messages->fields->next->next;
    ASSERT_STREQ(moment->name, "moment");
    const uint32_t stampOffset = moment->offset;
    // The year is stored low byte first: 0x07CF is 1999.
    uint8_t old[10] = {0xCF, 0x07, 1, 1, 0, 0, 0, 0, 0, 0}; // 1999-01-01
    for (int post = 0; post < 2; ++post) {
        // The old date is put back before each post. Otherwise the second pass would find the
        // stamp of the first and prove nothing.
        std::memcpy(static_cast<uint8_t *>(msg->data) + stampOffset, old, sizeof old);
        ASSERT_EQ(mv_pub_post(publisher, msg, 0), MV_ERR_OK);
        time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        // The post writes the stamp into the caller's own record, so it can be read back from msg.
        EXPECT_EQ(readTime(static_cast<uint8_t *>(msg->data) + stampOffset).year, local.tm_year + 1900);
    }
    ASSERT_TRUE(pumpUntil([&] { return responder_.requestCount() == 2; }));
    for (const Request &request : responder_.requests()) {
        uint16_t year = 0;
        // The offset differs from stampOffset: on the wire isin takes a 4-byte length and the 3
        // bytes of "XS" with its zero, so the year starts at byte 11, not 13.
        std::memcpy(&year, request.body.data() + 4 + 4 + 3, 2); // time on the wire after qty and isin
        EXPECT_NE(year, 1999);
        EXPECT_GT(year, 2000);
    }
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
}

TEST_F(ReplyTest, StampNeverWritesPastASmallRecord)
{
    serve([](const Request &) { return Reply{false, {}, "", {}}; });
    mv_publisher_t *publisher = openPublisher(";format=raw");
    mv_msg_data_t *msg = nullptr;
    // AddOrder's stamp field lies at bytes 13..22; this record has 4 bytes.
    ASSERT_EQ(mv_pub_msgalloc(publisher, MV_MSG_DATA, 4, &msg), MV_ERR_OK);
    // The id of AddOrder, so the post does find a message with a stamp field, although the record
    // is too short to hold it.
    msg->msg_id = 10;
    std::memcpy(msg->data, "abcd", 4);
    ASSERT_EQ(mv_pub_post(publisher, msg, 0), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return responder_.requestCount() == 1; }));
    EXPECT_EQ(responder_.requests()[0].body, bytesOf("abcd"));
    EXPECT_EQ(mv_pub_msgfree(publisher, msg), MV_ERR_OK);
}

TEST_F(ReplyTest, ReplyAfterThePublisherWasDestroyedIsDropped)
{
    // The service answers late: after the publisher is gone.
    serve([](const Request &) {
        std::this_thread::sleep_for(300ms);
        return Reply{true, 20, "", orderReplyBody(1, "late")};
    });
    mv_publisher_t *publisher = openPublisher(";timeout=5000");
    Inbox &inbox = makeInbox();
    mv_listener_t *listener = openListener("", inbox);
    postOrder(publisher, 1);
    // A second publisher, made after the first went, must not get its reply.
    destroyPublisher(publisher);
    // Has the same name as the destroyed publisher, so a reply matched by name would wrongly reach
    // nextInbox.
    mv_publisher_t *next = openPublisher("");
    Inbox &nextInbox = makeInbox();
    openListener("", nextInbox);

    // The request is counted after the answer function has returned, so the 300 ms are over here
    // and the reply is about to be sent. The pumping that follows gives it time to arrive.
    ASSERT_TRUE(pumpUntil([&] { return responder_.requestCount() == 1; }));
    pumpFor(800ms);
    EXPECT_EQ(inbox.count(MV_MSG_DATA), 0u);
    EXPECT_EQ(nextInbox.count(MV_MSG_DATA), 0u);
    // The listener of the destroyed publisher stays open and knows no
    // publisher any more.
    const mv_scheme_desc_t *scheme = nullptr;
    EXPECT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_INCORRECTSTATE);
    EXPECT_TRUE(logged("getScheme: publisher wasn't defined."));
    EXPECT_NE(next, nullptr);
}

TEST_F(ReplyTest, TimeOutAfterThePublisherWasDestroyedIsDropped)
{
    serve([](const Request &) { return Reply{false, {}, "", {}}; });
    mv_publisher_t *publisher = openPublisher(";timeout=100");
    Inbox &inbox = makeInbox();
    openListener("", inbox);
    postOrder(publisher, 1);
    destroyPublisher(publisher);
    // Well past the 100 ms time-out, so a notice that was still going to be delivered would be in
    // the inbox by now.
    pumpFor(400ms);
    EXPECT_EQ(inbox.count(MV_MSG_MQ_TIMEOUT), 0u);
}

TEST_F(ReplyTest, ReplyToAClosedPublisherIsLoggedAndDropped)
{
    serve([](const Request &) {
        std::this_thread::sleep_for(200ms);
        return Reply{true, 20, "", orderReplyBody(1, "x")};
    });
    mv_publisher_t *publisher = openPublisher("");
    Inbox &inbox = makeInbox();
    openListener("", inbox);
    postOrder(publisher, 1);
    // The service sleeps for 200 ms before answering, which leaves time to close the publisher
    // while the reply is outstanding.
    ASSERT_EQ(mv_pub_close(publisher), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return logged("MsgCallback: incorrect state. state != MV_STATE_ACTIVE."); }));
    EXPECT_EQ(inbox.count(MV_MSG_DATA), 0u);
}

TEST_F(ReplyTest, OneWayPostReachesTheServiceWithoutReply)
{
    serve([](const Request &) { return Reply{true, 20, "", orderReplyBody(1, "x")}; });
    mv_publisher_t *publisher = openPublisher("");
    Inbox &inbox = makeInbox();
    openListener("", inbox);
    // Without MV_POST_WANT_REPLY the service must find no reply subject, and the responder then
    // keeps its answer to itself although the answer function returns one.
    postOrder(publisher, 1, 0);
    ASSERT_TRUE(pumpUntil([&] { return responder_.requestCount() == 1; }));
    pumpFor(200ms);
    EXPECT_EQ(inbox.count(MV_MSG_DATA), 0u);
}

} // namespace
} // namespace messaging_test
