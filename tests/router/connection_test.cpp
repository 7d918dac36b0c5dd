// Connections, status word and request/reply against a real nats-server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

#include "mq/subscription_release.h"
#include "router_fixture.h"
#include "testing.h"

namespace router_test {
namespace {

using namespace std::chrono_literals;

// Drives the client's connection calls against a live server, from the connect string to the loss
// and return of the link. The fixture's tests open conn_ and then pump it, because a reply
// callback runs inside the pump. For request tests a Responder answers over a second connection,
// while a ReplyLog collects what the callback is given, on the pumping thread and so without a
// lock. Tests about order or speed first wait until replies are queued and only then pump, so
// network delay cannot blur the result. The last two tests do without the fixture and handle
// startup themselves.
constexpr uint32_t kUp = W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP;

// Answers requests on a subject from the other side, as a service would.
class Responder {
public:
    // Silent records the request but publishes nothing. LateEcho answers after 600 ms, to be later
    // than a short time-out set by the sender.
    enum class Mode { Echo, Silent, LateEcho };

    Responder(natsConnection *nc, const char *subject, Mode mode) : mode_(mode)
    {
        // The subscription keeps a plain pointer to this object, so a Responder must stay at its
        // address for as long as requests can arrive.
        EXPECT_EQ(natsConnection_Subscribe(&sub_, nc, subject, onRequest, this), NATS_OK);
        // The flush waits until the server has handled the subscription. Requests come over
        // another connection and could otherwise get there first and find nobody listening.
        natsConnection_Flush(nc);
    }
    // onRequest writes to the members through the closure pointer, so the subscription has to end
    // before they are destroyed.
    ~Responder() { w6::mq::drainAndRelease(sub_, 2000); }

    // Raised after the two strings below are written, so a test that has seen the count may read
    // them while no further request is under way.
    std::atomic<int> requests{0};
    std::string lastCategory; // W6_Category header of the last request
    std::string lastBody;

private:
    // Runs on a thread of the NATS library, not on the test's. The handler owns msg and frees it
    // on every path.
    static void onRequest(natsConnection *nc, natsSubscription *, natsMsg *msg, void *closure)
    {
        auto *self = static_cast<Responder *>(closure);
        const char *category = nullptr;
        // A request without this header leaves the value of the request before it.
        if (natsMsgHeader_Get(msg, "W6_Category", &category) == NATS_OK)
            self->lastCategory = category;
        self->lastBody.assign(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg)));
        // Counted before the sleep, so a test can see that a late request was taken while its
        // reply is still to come.
        self->requests++;
        if (self->mode_ == Mode::LateEcho)
            nats_Sleep(600);
        // A posted message carries no reply subject, so there is nowhere to send an answer.
        if (self->mode_ != Mode::Silent && natsMsg_GetReply(msg) != nullptr) {
            natsMsg *reply = nullptr;
            std::string body = "re:" + self->lastBody;
            natsMsg_Create(&reply, natsMsg_GetReply(msg), nullptr, body.data(), static_cast<int>(body.size()));
            // The letter before the colon gives the kind of the value: the client reads this one
            // as the number 7 and the next as the text "orders".
            natsMsgHeader_Set(reply, "W6_Type", "u:7");
            natsMsgHeader_Set(reply, "W6_Category", "s:orders");
            natsMsgHeader_Set(reply, "W6_Bad", "x:whatever"); // unknown kind: skipped
            natsConnection_PublishMsg(nc, reply);
            // Publishing does not take the message over, so the reply is freed here as well as the
            // request below.
            natsMsg_Destroy(reply);
        }
        natsMsg_Destroy(msg);
    }

    Mode mode_;
    natsSubscription *sub_ = nullptr;
};

// Passed as the callback's context by plain pointer, so a log must outlive the pumping that may
// still call back.
struct ReplyLog {
    struct Call {
        std::string category;
        // Starts at 99 because 0 is a real answer: the time-out notice is checked for type 0, and
        // an unset field must not pass for it.
        uint32_t type = 99;
        std::string body;
        std::thread::id thread;
    };
    std::vector<Call> calls;

    // Copies text and body into strings of its own, so that the log holds no pointer into the
    // reply after the callback returns.
    static void callback(W6HMSG reply, void *context)
    {
        auto *self = static_cast<ReplyLog *>(context);
        Call call;
        const void *text = nullptr;
        // No length is asked for, so the field is read as text up to its terminating zero.
        if (W6MsgGetBinaryField(reply, "W6_Category", &text, nullptr) == W6ERR_OK)
            call.category = static_cast<const char *>(text);
        W6MsgCopyFieldUINT32(reply, "W6_Type", &call.type);
        const void *body = nullptr;
        uint32_t size = 0;
        // An empty body leaves the string empty, and the data pointer is then not used.
        if (W6MsgGetBody(reply, &body, &size) == W6ERR_OK && size != 0)
            call.body.assign(static_cast<const char *>(body), size);
        call.thread = std::this_thread::get_id();
        self->calls.push_back(call);
    }
};

// The caller owns the message returned and must free it. The checks are EXPECT, as ASSERT can only
// be used in functions that return void; after a failure the message is therefore still returned.
W6HMSG makeRequest(W6HCONN conn, const char *service, const std::string &body)
{
    char address[1024];
    // Holds the buffer's capacity on the way in and the size of the text on the way out,
    // terminating zero included.
    uint32_t length = sizeof address;
    EXPECT_EQ(W6MQServiceResolve(conn, service, address, &length, 0, 0), W6ERR_OK);
    W6HMSG msg = nullptr;
    EXPECT_EQ(W6MsgCreateMessage(&msg), W6ERR_OK);
    EXPECT_EQ(W6MsgSetFieldStr(msg, "W6_To", address), W6ERR_OK);
    EXPECT_EQ(W6MsgSetFieldStr(msg, "W6_Category", "trading"), W6ERR_OK);
    EXPECT_EQ(W6MsgSetBody(msg, body.data(), static_cast<uint32_t>(body.size())), W6ERR_OK);
    return msg;
}

// Sends a request with a reply callback and frees it at once, as a caller
// may; the send's answer.
uint32_t sendRequest(W6HCONN conn, const char *service, const std::string &body, uint32_t timeout,
                     W6MQReplyFunc callback, void *context)
{
    W6HMSG msg = makeRequest(conn, service, body);
    uint32_t code = W6MQAsyncSendMsg(conn, msg, timeout, callback, context);
    W6MsgFreeMessage(msg);
    return code;
}

// Waits until `count` replies have arrived for `conn` and wait in its queue
// for the pump.
void awaitQueuedReplies(W6HCONN conn, uint32_t count)
{
    // Only watches the queue and does not pump, so no callback has run when this returns. A
    // failure here does not stop the calling test.
    EXPECT_TRUE(morva::test::waitUntil([&] { return w6test_queued_replies(conn) >= count; }, 10s))
        << "the service never replied";
}

TEST_F(RouterTest, ConnectReportsRouterUpAndNodeName)
{
    EXPECT_EQ(status(), W6MQ_STATUS_CLOSED) << "closed until the first connect";
    connect();
    char name[50];
    uint32_t length = sizeof name;
    ASSERT_EQ(W6MQGetNodeName(conn_, name, &length), W6ERR_OK);
    EXPECT_EQ(std::string(name), "127.0.0.1:" + std::to_string(server_.port()));
    // The length counts the terminating zero: with port 4222 the name has 14 characters and the
    // length is 15.
    EXPECT_EQ(length, std::strlen(name) + 1);

    // A buffer that is too small is answered with the size needed, so a caller can ask once,
    // allocate and ask again.
    uint32_t small = 3;
    EXPECT_EQ(W6MQGetNodeName(conn_, name, &small), W6ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(small, length);
}

TEST_F(RouterTest, BadConnectStringsAreRefused)
{
    std::string port = std::to_string(server_.port());
    const std::string cases[] = {
        "appName=a;port=" + port,                          // no host
        "appName=a;host=127.0.0.1",                         // no port
        "appName=a;host=127.0.0.1;port=0",                  // port 0
        "appName=a;host=127.0.0.1;port=70000",              // port out of range
        "appName=a;host=127.0.0.1;port=4x",                 // not a number
        "appName=a;host=user@127.0.0.1;port=" + port,       // host that changes the URL
        "appName=\"a;host=127.0.0.1;port=" + port,          // unterminated quote
        "appName=a;host=127.0.0.1;port=" + port + ";timeout=abc",
        "appName=a;host=127.0.0.1;port=" + port + ";maxReconnect=abc", // once read as 0: no reconnect
        "appName=a;host=127.0.0.1;port=" + port + ";maxReconnect=-2",
        "appName=a;host=127.0.0.1;port=" + port + ";reconnectWait=5s",
    };
    // One handle goes through all the cases, so each refusal must also leave it closed and ready
    // for the next string.
    for (const std::string &text : cases) {
        EXPECT_EQ(W6MQConnectEx2(conn_, text.c_str(), 0), W6ERR_MQ_BAD_CONNECT_STRING) << text;
        EXPECT_EQ(status(), W6MQ_STATUS_CLOSED) << text;
    }
}

TEST_F(RouterTest, LibraryConnectStringWithExtraSettingsConnects)
{
    // The form the gateway library builds: LRPCQ port key, a trailing ';' and
    // the client's own settings after it.
    std::string text = "appName=;host=127.0.0.1;LRPCQ_port=" + std::to_string(server_.port()) +
                       ";timeout=2000;localTimeout=500;";
    // A key nobody reads is refused, never ignored: a misspelt TLS key
    // would otherwise connect in clear.
    EXPECT_EQ(W6MQConnectEx2(conn_, (text + "x=1").c_str(), 0), W6ERR_MQ_BAD_CONNECT_STRING);
    // Goes through on the handle that was refused just before, with only the unknown key replaced
    // by a known one.
    ASSERT_EQ(W6MQConnectEx2(conn_, (text + "maxReconnect=3").c_str(), 0), W6ERR_OK);
    EXPECT_TRUE(waitStatus(kUp)) << std::hex << status();
}

// A loopback port whose connections the kernel accepts but nobody serves:
// the server's greeting never comes.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0 from the initialiser, which lets the system choose a free one at bind.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters: each step runs only if the one before it succeeded, and getsockname
        // can name the chosen port only after bind. accept is not called anywhere; the kernel
        // completes the handshake out of the backlog.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            ADD_FAILURE() << "no silent listener";
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

TEST_F(RouterTest, AFirstConnectThatCannotReachTheServerFailsAndLeavesTheConnectionClosed)
{
    SilentListener silent;
    struct Case {
        const char *label;
        uint16_t port;
    } cases[] = {
        {"refused", morva::test::freeLoopbackPort()},
        {"no answer within the time-out", silent.port()},
    };
    // The first port has no listener, so the attempt is turned away. On the second the TCP
    // connection succeeds, and only the 300 ms time-out can end the wait for a greeting. The 10 s
    // bound is loose on purpose, for slow machines.
    for (const Case &c : cases) {
        std::string text = "appName=a;host=127.0.0.1;port=" + std::to_string(c.port) + ";timeout=300;localTimeout=500;";
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(W6MQConnectEx2(conn_, text.c_str(), 0), W6ERR_MQ_CONNECT_FAILED) << c.label;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.label;
        EXPECT_EQ(status(), W6MQ_STATUS_CLOSED) << c.label;
        W6HMSG msg = nullptr;
        // A closed handle answers "not connected" rather than "no message", so a pump loop can
        // tell an idle link from none.
        EXPECT_EQ(W6MQGetMsg(conn_, &msg, 10), W6ERR_MQ_NOT_CONNECTED) << c.label;
    }
    // The same handle connects once the server can be reached.
    EXPECT_EQ(W6MQDisconnect(conn_), W6ERR_OK) << "closed already";
    connect();
}

TEST_F(RouterTest, DisconnectClosesAndTheHandleConnectsAgain)
{
    connect();
    ASSERT_EQ(W6MQDisconnect(conn_), W6ERR_OK);
    EXPECT_EQ(status(), W6MQ_STATUS_CLOSED);
    W6HMSG msg = nullptr;
    EXPECT_EQ(W6MQGetMsg(conn_, &msg, 10), W6ERR_MQ_NOT_CONNECTED);
    EXPECT_EQ(W6MQConnectEx2(conn_, server_.connectString("again").c_str(), 0), W6ERR_OK);
    EXPECT_TRUE(waitStatus(kUp));
    // A connected handle refuses a second connect; it has to be disconnected first, as above.
    EXPECT_EQ(W6MQConnectEx2(conn_, server_.connectString("twice").c_str(), 0), W6ERR_BAD_STATE);
}

TEST_F(RouterTest, GetMsgWaitsAndReportsNothing)
{
    connect();
    W6HMSG msg = nullptr;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(W6MQGetMsg(conn_, &msg, 100), W6ERR_MQ_NO_MESSAGE);
    // Compared with 90 ms, not the 100 asked for, to leave room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
    // A wait of 0 only polls the queue.
    EXPECT_EQ(W6MQGetMsg(conn_, &msg, 0), W6ERR_MQ_NO_MESSAGE);
}

// No connect() here: a name is turned into an address on a handle that was never connected.
// Refused are the empty name and characters with a meaning in NATS subjects: the dot parts tokens,
// * and > are wildcards, and white space ends a subject.
TEST_F(RouterTest, ServiceNamesResolveToAddresses)
{
    struct Case {
        const char *service;
        uint32_t code;
    } cases[] = {
        {"demo_orders", W6ERR_OK}, {"a-b_C9", W6ERR_OK},          {"", W6ERR_MQ_BAD_SERVICE},
        {"a.b", W6ERR_MQ_BAD_SERVICE}, {"a*", W6ERR_MQ_BAD_SERVICE}, {"a>", W6ERR_MQ_BAD_SERVICE},
        {"a b", W6ERR_MQ_BAD_SERVICE}, {"a\tb", W6ERR_MQ_BAD_SERVICE},
    };
    for (const Case &c : cases) {
        char address[1024];
        uint32_t length = sizeof address;
        EXPECT_EQ(W6MQServiceResolve(conn_, c.service, address, &length, 0, 0), c.code) << c.service;
        if (c.code == W6ERR_OK) {
            EXPECT_EQ(std::string(address), std::string("w6.svc.") + c.service);
        }
    }
    char tiny[4];
    uint32_t length = sizeof tiny;
    EXPECT_EQ(W6MQServiceResolve(conn_, "demo", tiny, &length, 0, 0), W6ERR_BUFFER_TOO_SMALL);
    // The size needed includes the terminating zero: 11 characters and one more make 12.
    EXPECT_EQ(length, sizeof "w6.svc.demo");
}

TEST_F(RouterTest, AsyncSendGetsTheReplyOnceOnThePumpingThread)
{
    connect();
    Responder responder(session_.connection(), "w6.svc.demo", Responder::Mode::Echo);
    ReplyLog log;
    ASSERT_EQ(sendRequest(conn_, "demo", "hello", 10000, ReplyLog::callback, &log), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return !log.calls.empty(); }));
    // Pumps on after the first call, so that a second delivery of the same reply would show up in
    // the count below.
    pumpFor(200ms);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].category, "orders");
    EXPECT_EQ(log.calls[0].type, 7u);
    EXPECT_EQ(log.calls[0].body, "re:hello");
    EXPECT_EQ(log.calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(responder.lastCategory, "s:trading");
}

TEST_F(RouterTest, AReplyThatArrivedBeforeThePumpEndsTheWaitAtOnce)
{
    connect();
    Responder responder(session_.connection(), "w6.svc.demo", Responder::Mode::Echo);
    ReplyLog log;
    ASSERT_EQ(sendRequest(conn_, "demo", "early", 10000, ReplyLog::callback, &log), W6ERR_OK);
    awaitQueuedReplies(conn_, 1);
    W6HMSG got = nullptr;
    auto start = std::chrono::steady_clock::now();
    // The reply is consumed by its callback inside this call and is not handed out as a message,
    // hence "no message" although something arrived. The call must also return then, well before
    // its 8 s are over.
    EXPECT_EQ(W6MQGetMsg(conn_, &got, 8000), W6ERR_MQ_NO_MESSAGE);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s); // not the whole wait on top of the callback
}

// A reply callback may pump again (to wait for a related reply, say): the
// replies that had arrived with its own must run there, in order, rather
// than wait behind the callback that is still running.
TEST_F(RouterTest, AReplyCallbackThatPumpsAgainRunsTheRepliesThatArrivedWithIt)
{
    connect();
    Responder responder(session_.connection(), "w6.svc.demo", Responder::Mode::Echo);
    struct Nested {
        W6HCONN conn = nullptr;
        ReplyLog log;
        bool pumped = false;
        // Taken straight after the inner pump: 2 means the second reply ran inside the first one's
        // callback, 1 that it was left waiting.
        size_t callsAfterNestedPump = 0;
        std::chrono::steady_clock::duration nestedWait{};
    } nested;
    nested.conn = conn_;
    // Has no captures, so that it converts to a plain function pointer; its state comes in through
    // the context.
    auto pumpingCallback = [](W6HMSG reply, void *context) {
        auto *self = static_cast<Nested *>(context);
        ReplyLog::callback(reply, &self->log);
        // The inner pump enters this same callback for the second reply. The flag, set before that
        // pump, makes the second call log and return instead of pumping a level deeper.
        if (self->pumped)
            return;
        self->pumped = true;
        W6HMSG got = nullptr;
        auto start = std::chrono::steady_clock::now();
        if (W6MQGetMsg(self->conn, &got, 3000) == W6ERR_OK)
            W6MsgFreeMessage(got);
        self->nestedWait = std::chrono::steady_clock::now() - start;
        self->callsAfterNestedPump = self->log.calls.size();
    };
    for (const char *body : {"first", "second"})
        ASSERT_EQ(sendRequest(conn_, "demo", body, 10000, pumpingCallback, &nested), W6ERR_OK);
    // Both replies are queued in the client before the pump.
    awaitQueuedReplies(conn_, 2);
    // Expected course: "first" is logged, its callback pumps, "second" is logged in there, and the
    // inner pump returns with two calls recorded.
    ASSERT_TRUE(pumpUntil([&] { return nested.log.calls.size() == 2; }));
    pumpFor(200ms);
    ASSERT_EQ(nested.log.calls.size(), 2u);
    EXPECT_EQ(nested.log.calls[0].body, "re:first");
    EXPECT_EQ(nested.log.calls[1].body, "re:second");
    EXPECT_EQ(nested.callsAfterNestedPump, 2u) << "the nested pump ran the reply that had arrived";
    EXPECT_LT(nested.nestedWait, 2s) << "the nested pump waited for what was queued already";
}

TEST_F(RouterTest, NobodyListeningGivesTheTimeOutNoticeEarly)
{
    connect();
    ReplyLog log;
    W6HMSG msg = makeRequest(conn_, "nobody", "x");
    auto start = std::chrono::steady_clock::now();
    // The time-out is 60 s but the notice must come within 20, so it cannot stem from the
    // time-out. The NATS server itself tells a requester when a subject has no subscriber.
    ASSERT_EQ(W6MQAsyncSendMsg(conn_, msg, 60000, ReplyLog::callback, &log), W6ERR_OK);
    W6MsgFreeMessage(msg);
    ASSERT_TRUE(pumpUntil([&] { return !log.calls.empty(); }, 20s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    // The notice comes through the same callback as a reply; this category and type 0 tell it
    // apart.
    EXPECT_EQ(log.calls[0].category, "W6_System");
    EXPECT_EQ(log.calls[0].type, 0u);
}

TEST_F(RouterTest, SilentServiceTimesOutOnceAndALateReplyIsDropped)
{
    connect();
    Responder responder(session_.connection(), "w6.svc.slow", Responder::Mode::LateEcho);
    ReplyLog log;
    ASSERT_EQ(sendRequest(conn_, "slow", "x", 150, ReplyLog::callback, &log), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return !log.calls.empty(); }));
    EXPECT_EQ(log.calls[0].category, "W6_System");
    // The reply comes after the time-out was told: no second call.
    ASSERT_TRUE(morva::test::waitUntil([&] { return responder.requests.load() == 1; }));
    // The sender gave up after 150 ms and the service answers about 600 ms after taking the
    // request, so one more second of pumping covers the late reply's arrival.
    pumpFor(1000ms);
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(RouterTest, PostCarriesTypedFieldsAndBody)
{
    connect();
    natsSubscription *sub = nullptr;
    ASSERT_EQ(natsConnection_SubscribeSync(&sub, session_.connection(), "w6.svc.sink"), NATS_OK);
    // The subscription must be known to the server before the post, which would otherwise be lost:
    // nothing stores it for later.
    natsConnection_Flush(session_.connection());
    // The explicit length keeps the zero byte in the middle; built from a plain literal, the body
    // would end after "a".
    W6HMSG msg = makeRequest(conn_, "sink", std::string("a\0b", 3));
    // Larger than a signed 32-bit number can hold, so it arrives intact only if the field is
    // treated as unsigned throughout.
    W6MsgSetFieldUINT32(msg, "W6_Type", 4000000000u);
    W6MsgSetFieldINT32(msg, "Signed", -5);
    W6MsgSetFieldStr(msg, "Multi", "line\none");
    const uint8_t raw[] = {0, 1, 255};
    W6MsgSetBinaryField(msg, "Raw", raw, sizeof raw);
    ASSERT_EQ(W6MQPostMsg(conn_, msg), W6ERR_OK);
    W6MsgFreeMessage(msg);
    natsMsg *got = nullptr;
    ASSERT_EQ(natsSubscription_NextMsg(&got, sub, 10000), NATS_OK);
    EXPECT_EQ(std::string(natsMsg_GetData(got), 3), std::string("a\0b", 3));
    struct Header {
        const char *name;
        // Each value carries its kind in front: u and i for numbers, s for text, b for bytes. The
        // text with a line break is expected as b, since a NATS header is one line and a raw break
        // would cut it short.
        const char *value;
    } expected[] = {{"W6_Type", "u:4000000000"}, {"Signed", "i:-5"}, {"Multi", "b:bGluZQpvbmUA"},
                    {"Raw", "b:AAH/"},           {"W6_Category", "s:trading"}};
    for (const Header &h : expected) {
        const char *value = nullptr;
        ASSERT_EQ(natsMsgHeader_Get(got, h.name, &value), NATS_OK) << h.name;
        EXPECT_STREQ(value, h.value) << h.name;
    }
    const char *to = nullptr;
    EXPECT_EQ(natsMsgHeader_Get(got, "W6_To", &to), NATS_NOT_FOUND); // the address is the subject
    natsMsg_Destroy(got);
    natsSubscription_Destroy(sub);
}

TEST_F(RouterTest, SendWithoutAValidAddressIsRefused)
{
    connect();
    W6HMSG msg = nullptr;
    ASSERT_EQ(W6MsgCreateMessage(&msg), W6ERR_OK);
    ReplyLog log;
    // The message has no W6_To field yet; the loop below then tries wildcards, an empty token and
    // a space, each replacing the last.
    EXPECT_EQ(W6MQPostMsg(conn_, msg), W6ERR_INVALID_ARGUMENT);
    for (const char *to : {"w6.svc.*", "w6.svc.>", "w6..x", "a b"}) {
        W6MsgSetFieldStr(msg, "W6_To", to);
        EXPECT_EQ(W6MQPostMsg(conn_, msg), W6ERR_INVALID_ARGUMENT) << to;
        EXPECT_EQ(W6MQAsyncSendMsg(conn_, msg, 100, ReplyLog::callback, &log), W6ERR_INVALID_ARGUMENT) << to;
    }
    W6MsgFreeMessage(msg);
    // Pumps for longer than the 100 ms time-out of the sends, so a send that was registered in
    // spite of its refusal would have called back by now.
    pumpFor(300ms);
    EXPECT_TRUE(log.calls.empty()); // refused sends never call back
}

TEST_F(RouterTest, KilledServerMovesTheStatusAndARestartIsFoundAgain)
{
    connect();
    server_.kill();
    // The connected bit stays set while the router is away, and the condition bit takes the place
    // of the router-up bit.
    EXPECT_TRUE(waitStatus(W6MQ_STATUS_CONNECTED | W6MQ_STATUS_CONDITION)) << std::hex << status();
    // The pump hears of the outage at once: first the notice for the
    // datastreams, then the answer that the link is lost.
    W6HMSG msg = nullptr;
    ASSERT_EQ(W6MQGetMsg(conn_, &msg, 50), W6ERR_OK);
    int32_t type = 0;
    EXPECT_EQ(W6MsgCopyFieldINT32(msg, "W6_Type", &type), W6ERR_OK);
    EXPECT_EQ(type, W6REPL_EVENT_LINK_LOST);
    // Pumped messages go to the replication client before they are freed, here too, although this
    // test opens no datastream.
    W6ReplProcessMessage(conn_, msg);
    W6MsgFreeMessage(msg);
    EXPECT_EQ(W6MQGetMsg(conn_, &msg, 50), W6ERR_MQ_CONNECTION_LOST);
    ASSERT_TRUE(server_.start()) << server_.logText();
    // The test makes no new connect call: the client has to find the restarted server by itself,
    // for which it gets up to 30 s.
    EXPECT_TRUE(waitStatus(kUp, 30s)) << std::hex << status();
}

TEST(RouterAuth, PasswordIsPassedAsCredentials)
{
    morva::test::NatsServer server("s3cret-token");
    ASSERT_TRUE(server.start()) << server.logText();
    // Without the fixture the test has to start the messaging part itself, and clean it up at the
    // end once each connection has been freed.
    ASSERT_EQ(W6MQStartup(), W6ERR_OK);
    struct Case {
        const char *password;
        uint32_t code;
        uint32_t status;
    } cases[] = {{"s3cret-token", W6ERR_OK, kUp},
                 {"wrong", W6ERR_MQ_LOGIN_FAILED, W6MQ_STATUS_CLOSED},
                 {"", W6ERR_MQ_LOGIN_FAILED, W6MQ_STATUS_CLOSED}};
    for (const Case &c : cases) {
        W6HCONN conn = nullptr;
        ASSERT_EQ(W6MQCreateConnection(&conn), W6ERR_OK);
        std::string text = server.connectString("auth") + "PASSWORD=" + c.password;
        EXPECT_EQ(W6MQConnectEx2(conn, text.c_str(), 0), c.code) << c.password;
        uint32_t word = 0;
        // The status is polled because it may change after the connect call has returned; word
        // keeps the last value for the failure text.
        EXPECT_TRUE(morva::test::waitUntil([&] {
            W6MQGetStatus(conn, &word);
            return word == c.status;
        })) << c.password << " 0x" << std::hex << word;
        W6MQFreeConnection(conn);
    }
    W6MQCleanup();
}

TEST(RouterStartup, ConnectionsNeedTheMessagingPartStarted)
{
    W6HCONN conn = nullptr;
    // Depends on nobody having left the messaging part started, so a test in this process that
    // starts it must also clean it up.
    EXPECT_EQ(W6MQCreateConnection(&conn), W6ERR_NOT_STARTED);
    // The null argument is reported even though nothing was started, so the argument check comes
    // before the startup check.
    EXPECT_EQ(W6MQCreateConnection(nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MQGetStatus(nullptr, nullptr), W6ERR_INVALID_ARGUMENT);
}

} // namespace
} // namespace router_test
