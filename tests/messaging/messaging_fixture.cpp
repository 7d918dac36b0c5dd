/*
 * Gives each messaging test a fresh environment, records what its publishers and listeners log and
 * receive, and takes it all down again. SetUp opens the environment and registers the two
 * recording loggers. The factory methods then make connections, publishers and listeners and note
 * them in lists that TearDown walks. Messages for listeners arrive in Inbox::callback, which
 * stores them as Seen records. A test that needs traffic calls startRouter before pumpUntil or
 * pumpFor, because both drive conn_.
 */
#include "messaging/messaging_fixture.h"

#include <algorithm>
#include <cstring>

#include "core/environment.h"
#include "testing.h"

namespace messaging_test {

// Message indexes follow the order of the table lines, so AddOrder is 0 and BadStamp 4. Tests rely
// on that order, on the ids and on the defaults 5 and XS.
const char *MessagingTest::kSchemeText = R"([dbscheme:svc]
table=AddOrder
table=AddOrderReply
table=Note
table=Floaty
table=BadStamp

[table:svc:AddOrder]
field=qty,u4,5
field=isin,c8,XS
field=moment,t
field=price,d16.5,1.5
msgid=10
LocalTimeField=moment

[table:svc:AddOrderReply]
field=code,i4
field=text,c20
msgid=20

[table:svc:Note]
field=x,i4

[table:svc:Floaty]
field=f,f
msgid=30

[table:svc:BadStamp]
field=a,i4
msgid=40
LocalTimeField=missing
)";

uint32_t Inbox::callback(mv_conn_t *conn, mv_listener_t *listener, const mv_msg_t *msg, void *user)
{
    auto *inbox = static_cast<Inbox *>(user);
    Seen seen;
    seen.type = msg->type;
    seen.listener = listener;
    seen.conn = conn;
    seen.dataNull = msg->data == nullptr;
    if (msg->data != nullptr)
        seen.data.assign(static_cast<const uint8_t *>(msg->data),
                         static_cast<const uint8_t *>(msg->data) + msg->data_size);
    // The type tells which larger struct msg really is, so the cast comes only after this check.
    // For other types the id, index and name keep their defaults.
    if (msg->type == MV_MSG_DATA || msg->type == MV_MSG_MQ_TIMEOUT) {
        const auto *data = reinterpret_cast<const mv_msg_data_t *>(msg);
        seen.msgId = data->msg_id;
        seen.msgIndex = data->msg_index;
        seen.named = data->msg_name != nullptr;
        if (seen.named)
            seen.msgName = data->msg_name;
        seen.userId = data->user_id;
    } else if (msg->type == MV_MSG_REPLDATA) {
        const auto *record = reinterpret_cast<const mv_msg_repldata_t *>(msg);
        seen.msgIndex = record->msg_index;
        seen.named = record->msg_name != nullptr;
        if (seen.named)
            seen.msgName = record->msg_name;
    }
    inbox->seen.push_back(seen);
    // The hook runs before answer is read, so it can still change what this call returns. Its
    // reference points into seen and holds only until the next push_back.
    if (inbox->onSeen)
        inbox->onSeen(inbox->seen.back());
    return inbox->answer;
}

std::vector<uint32_t> Inbox::types() const
{
    std::vector<uint32_t> out;
    for (const Seen &s : seen)
        out.push_back(s.type);
    return out;
}

size_t Inbox::count(uint32_t type) const
{
    return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [&](const Seen &s) { return s.type == type; }));
}

const Seen &Inbox::last(uint32_t type) const
{
    // Searches from the newest record back. The reference returned dangles once another message
    // makes seen grow.
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
        if (it->type == type)
            return *it;
    }
    ADD_FAILURE() << "no message of type 0x" << std::hex << type;
    static const Seen none;
    return none;
}

TimeValue readTime(const void *at)
{
    TimeValue value{};
    // Bytes 0-1 are the year, 2-7 the six single-byte members from month to reserved, 8-9 the
    // millisecond. memcpy allows an unaligned address, and the middle copy depends on those six
    // members staying adjacent and in this order.
    std::memcpy(&value.year, at, 2);
    std::memcpy(&value.month, static_cast<const uint8_t *>(at) + 2, 6);
    std::memcpy(&value.millisecond, static_cast<const uint8_t *>(at) + 8, 2);
    return value;
}

void MessagingTest::SetUp()
{
    setenv("W6_LOG_DIR", dir_.file("logs").c_str(), 1);
    w6test_reset();
    ASSERT_EQ(mv_env_open("log=std;subsystems=mq,replclient"), MV_ERR_OK);
    // The registry belongs to the current environment, so the loggers can be registered only after
    // mv_env_open.
    morva::Registry &registry = morva::Environment::current()->registry();
    ASSERT_EQ(registry.registerLogger(publisherLog_.category(), &publisherLog_), MV_ERR_OK);
    ASSERT_EQ(registry.registerLogger(listenerLog_.category(), &listenerLog_), MV_ERR_OK);
}

void MessagingTest::TearDown()
{
    // A fault left armed by a failed test would otherwise hit the destroy calls below. Listeners
    // and publishers go before the connections they were made on, and the environment closes last.
    w6test_reset();
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
        EXPECT_EQ(mv_lsn_destroy(*it), MV_ERR_OK);
    for (auto it = publishers_.rbegin(); it != publishers_.rend(); ++it)
        EXPECT_EQ(mv_pub_destroy(*it), MV_ERR_OK);
    for (mv_conn_t *conn : connections_) {
        mv_conn_close(conn);
        EXPECT_EQ(mv_conn_destroy(conn), MV_ERR_OK);
    }
    mv_env_close();
}

mv_conn_t *MessagingTest::offlineConnection()
{
    mv_conn_t *conn = nullptr;
    EXPECT_EQ(mv_conn_new("w6tcp://127.0.0.1:1;app_name=offline", &conn), MV_ERR_OK);
    if (conn != nullptr)
        connections_.push_back(conn);
    return conn;
}

void MessagingTest::startRouter()
{
    ASSERT_TRUE(server_.start()) << server_.logText();
    std::string url = "w6tcp://127.0.0.1:" + std::to_string(server_.port()) + ";app_name=messaging;timeout=5000";
    ASSERT_EQ(mv_conn_new(url.c_str(), &conn_), MV_ERR_OK);
    // Listed before opening, so TearDown destroys it even when a later assertion leaves this
    // method.
    connections_.push_back(conn_);
    ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
    ASSERT_TRUE(morva::test::waitUntil([&] {
        uint32_t state = MV_STATE_CLOSED;
        return mv_conn_getstate(conn_, &state) == MV_ERR_OK && state == MV_STATE_ACTIVE;
    }));
}

bool MessagingTest::pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    size_t failedReceives = 0;
    bool held = morva::test::stepUntil(
        done,
        [&] {
            uint32_t code = mv_conn_process(conn_, 10, 0);
            if (code == MV_ERR_OK || code == MV_ERR_TIMEOUT)
                return true;
            if (code == MV_ERR_INTERNAL) {
                // The link is lost (the connection is in MV_STATE_ERROR): a
                // test may wait for what that brings, without spinning.
                ++failedReceives;
                morva::test::pauseBriefly();
                return true;
            }
            ADD_FAILURE() << "mv_conn_process: 0x" << std::hex << code;
            return false;
        },
        timeout);
    if (!held && failedReceives != 0)
        std::fprintf(stderr, "pumpUntil: receiving failed %zu times (the connection is in MV_STATE_ERROR)\n",
                     failedReceives);
    return held;
}

void MessagingTest::pumpFor(std::chrono::milliseconds time)
{
    // The elapsed time is the condition itself. The extra five seconds keep the timeout from
    // ending the wait first: 200 ms gets a limit of 5200 ms.
    pumpUntil(morva::test::timePassed(time), time + std::chrono::seconds(5));
}

mv_publisher_t *MessagingTest::newPublisher(const std::string &url, mv_conn_t *conn)
{
    mv_publisher_t *publisher = nullptr;
    EXPECT_EQ(mv_pub_new(conn, url.c_str(), &publisher), MV_ERR_OK) << url << "\n" << logText();
    if (publisher != nullptr)
        publishers_.push_back(publisher);
    return publisher;
}

mv_listener_t *MessagingTest::newListener(const std::string &url, mv_conn_t *conn, Inbox &inbox)
{
    mv_listener_t *listener = nullptr;
    // The inbox address is the user pointer, so the inbox must outlive the listener. One from
    // makeInbox keeps its address while others are added.
    EXPECT_EQ(mv_lsn_new(conn, url.c_str(), Inbox::callback, &inbox, &listener), MV_ERR_OK) << url << "\n"
                                                                                            << logText();
    if (listener != nullptr)
        listeners_.push_back(listener);
    return listener;
}

void MessagingTest::destroyPublisher(mv_publisher_t *publisher)
{
    // Taken off the list first, or TearDown would destroy it a second time.
    publishers_.erase(std::remove(publishers_.begin(), publishers_.end(), publisher), publishers_.end());
    EXPECT_EQ(mv_pub_destroy(publisher), MV_ERR_OK);
}

void MessagingTest::destroyListener(mv_listener_t *listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    EXPECT_EQ(mv_lsn_destroy(listener), MV_ERR_OK);
}

std::string MessagingTest::schemeUrl()
{
    return "|FILE|" + dir_.write("svc.scheme", kSchemeText) + "|svc";
}

bool MessagingTest::logged(const std::string &text) const
{
    return logCount(text) != 0;
}

size_t MessagingTest::logCount(const std::string &text) const
{
    // Counts lines, not occurrences, over everything recorded since SetUp unless the test clears
    // the lines.
    size_t count = 0;
    for (const RecordingLogger *log : {&publisherLog_, &listenerLog_}) {
        for (const std::string &line : log->lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

std::string MessagingTest::logText() const
{
    std::string text;
    for (const RecordingLogger *log : {&publisherLog_, &listenerLog_}) {
        for (const std::string &line : log->lines)
            text += line + "\n";
    }
    return text;
}

} // namespace messaging_test
