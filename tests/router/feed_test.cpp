// The demo feed: the program against a real router, its order and login
// services, its schemes in the router, and its command line.
#include <gtest/gtest.h>

#include <cstring>

#include "feed/demo_market.h"
#include "feed/demo_schemes.h"
#include "feed/demo_services.h"
#include "feed/feed_options.h"
#include "feed/wire_body.h"
#include "router_fixture.h"
#include "scheme/record_layout.h"
#include "support/feed_process.h"
#include "values/value_text.h"

namespace router_test {
namespace {

using namespace std::chrono_literals;

// Keeps the datastream handles that openStream makes, so that a test which stops at a failed
// assertion still gives them back.
class FeedTest : public ConnectedRouterTest {
protected:
    void TearDown() override
    {
        // The streams were opened on conn_, so they go first: the base TearDown disconnects and
        // frees that connection.
        for (W6HDATASTREAM ds : streams_)
            W6ReplFreeDatastream(ds);
        RouterTest::TearDown();
    }

    // Makes a datastream and opens it with the recorder as the callback's context. The recorder is
    // passed by address, so it has to outlive any pumping of this stream. The checks are EXPECT
    // because a function with a return value can't use ASSERT.
    W6HDATASTREAM openStream(const char *name, uint32_t flags, Recorder &recorder)
    {
        W6HDATASTREAM ds = nullptr;
        EXPECT_EQ(W6ReplCreateDatastream(&ds), W6ERR_OK);
        // Kept before the open is tried: a handle whose open fails has to be freed as well.
        streams_.push_back(ds);
        EXPECT_EQ(W6ReplOpenDatastream(ds, conn_, name, flags, Recorder::callback, &recorder, nullptr, nullptr, 0),
                  W6ERR_OK);
        return ds;
    }

    std::vector<W6HDATASTREAM> streams_;
};

// The answer to one asynchronous request. The callback copies what the test needs and sets `done`,
// which the test waits for while it pumps; an empty body leaves `body` empty.
struct Reply {
    bool done = false;
    uint32_t type = 0;
    std::vector<uint8_t> body;

    static void callback(W6HMSG msg, void *context)
    {
        auto *self = static_cast<Reply *>(context);
        self->done = true;
        W6MsgCopyFieldUINT32(msg, "W6_Type", &self->type);
        const void *body = nullptr;
        uint32_t size = 0;
        if (W6MsgGetBody(msg, &body, &size) == W6ERR_OK && size != 0)
            self->body.assign(static_cast<const uint8_t *>(body), static_cast<const uint8_t *>(body) + size);
    }
};

// The result of the lookup is used unchecked, so the name has to be a table of the scheme.
const w6::SchemeTable &messageNamed(const w6::Scheme &scheme, const std::string &name)
{
    return *scheme.findTable(name);
}

// Builds a record's bytes from field texts. The buffer starts as zeros, so a field without a value
// stays zero, as `client` does in the unknown-instrument order below. A name the table lacks is
// passed over without a failure.
std::vector<uint8_t> record(const w6::SchemeTable &table,
                            const std::vector<std::pair<std::string, std::string>> &values)
{
    w6::RecordLayout layout = w6::layoutRecord(table);
    std::vector<uint8_t> data(layout.size, 0);
    for (const auto &[name, text] : values) {
        // The table's fields and the layout's fields run in parallel: index i is the same field in
        // both.
        for (size_t i = 0; i < table.fields.size(); ++i) {
            if (table.fields[i].name == name) {
                uint32_t written = 0;
                EXPECT_EQ(w6::valueFromText(table.fields[i].type, text, data.data() + layout.fields[i].offset,
                                            layout.fields[i].size, written, nullptr),
                          W6ERR_OK);
            }
        }
    }
    return data;
}

// Reads one field by name out of a decoded record. T has to be as wide as the field, since
// sizeof(T) bytes are copied from its offset; memcpy is used because that offset need not suit T's
// alignment.
template <typename T>
T fieldOf(const w6::SchemeTable &table, const std::vector<uint8_t> &data, const std::string &name)
{
    w6::RecordLayout layout = w6::layoutRecord(table);
    for (size_t i = 0; i < table.fields.size(); ++i) {
        if (table.fields[i].name == name) {
            T value{};
            std::memcpy(&value, data.data() + layout.fields[i].offset, sizeof value);
            return value;
        }
    }
    // A misspelt name has to fail here, or the T{} returned would pass for an expected code of 0.
    ADD_FAILURE() << "no field " << name;
    return T{};
}

TEST_F(FeedTest, ProgramFillsTheStreamsWithEveryLiveEvent)
{
    morva::test::FeedProcess feed;
    ASSERT_TRUE(feed.start(W6FEED_PATH, server_.url(),
                           {"--rate", "400", "--duration", "120", "--clear-deleted", "1", "--book-every", "1", "--quiet"}));
    Recorder trades;
    // The feed creates the stream; until then the open is told that there is none.
    W6HDATASTREAM ds = nullptr;
    // Runs again and again while pumping. The first pass makes the handle; a later pass that finds
    // the "no stream" event closes it and opens the same handle again, until the stream exists and
    // the reader is online.
    ASSERT_TRUE(pumpUntil([&] {
        if (ds == nullptr || trades.sawEvent(W6REPL_EVENT_NO_STREAM)) {
            if (ds != nullptr)
                W6ReplCloseDatastream(ds);
            // Without this the old "no stream" event would still be found, and the stream would be
            // closed and reopened on the next pass too.
            trades.seen.clear();
            ds = ds != nullptr ? ds : openStream(w6::feed::kTradesStream, 0, trades);
            W6ReplOpenDatastream(ds, conn_, w6::feed::kTradesStream, W6REPL_OPEN_SNAPSHOT_ONLINE,
                                 Recorder::callback, &trades, nullptr, nullptr, 0);
        }
        return trades.sawEvent(W6REPL_EVENT_ONLINE);
    }, 60s));
    // The three events may come in any order, as sawEvent searches all that was recorded since the
    // last reopen.
    ASSERT_TRUE(pumpUntil([&] {
        return trades.sawEvent(W6REPL_EVENT_TN_BEGIN) && trades.sawEvent(W6REPL_EVENT_TN_COMMIT) &&
               trades.sawEvent(W6REPL_EVENT_CLEAR_DELETED);
    }, 60s));
    // The book and the log are read after the feed has ended: their snapshots come from what the
    // router kept.
    EXPECT_TRUE(feed.stop()) << feed.logText();

    Recorder book;
    openStream(w6::feed::kBookStream, W6REPL_OPEN_SNAPSHOT, book);
    ASSERT_TRUE(pumpUntil([&] { return book.sawEvent(W6REPL_EVENT_SNAPSHOT_DONE); }, 60s));
    // Table 1 of the book is its info record; table 0 holds the orders.
    bool infoSeen = false;
    for (const Seen &s : book.seen)
        infoSeen = infoSeen || (s.record && s.table == 1);
    EXPECT_TRUE(infoSeen);
    Recorder log;
    openStream(w6::feed::kLogStream, W6REPL_OPEN_SNAPSHOT, log);
    ASSERT_TRUE(pumpUntil([&] { return log.sawEvent(W6REPL_EVENT_SNAPSHOT_DONE); }, 60s));
    EXPECT_GT(log.records(), 0u);
}

TEST_F(FeedTest, TheFirstBookSnapshotIsAlreadyABook)
{
    // No second refresh within the test: what the book holds is the first.
    morva::test::FeedProcess feed;
    ASSERT_TRUE(feed.start(W6FEED_PATH, server_.url(), {"--book-every", "600", "--quiet"}));
    Recorder book;
    W6HDATASTREAM ds = nullptr;
    // The info record comes last in a refresh: with it the snapshot is whole.
    auto refreshed = [&] {
        for (const Seen &s : book.seen) {
            if (s.record && s.table == 1)
                return true;
        }
        return false;
    };
    // An attempt has ended when the stream was missing or the snapshot is done. Ended with the
    // info record is success; ended without it means the reader came too early, so it closes and
    // reads again from the start.
    ASSERT_TRUE(pumpUntil([&] {
        bool ended = book.sawEvent(W6REPL_EVENT_NO_STREAM) || book.sawEvent(W6REPL_EVENT_SNAPSHOT_DONE);
        if (ended && refreshed())
            return true;
        if (ds == nullptr) {
            ds = openStream(w6::feed::kBookStream, W6REPL_OPEN_SNAPSHOT, book);
        } else if (ended) {
            // Before the feed's first refresh: look again.
            W6ReplCloseDatastream(ds);
            // Drops the end mark of the attempt before, which would end the new one at once, and
            // its orders, which would be counted twice below.
            book.seen.clear();
            W6ReplOpenDatastream(ds, conn_, w6::feed::kBookStream, W6REPL_OPEN_SNAPSHOT, Recorder::callback, &book,
                                 nullptr, nullptr, 0);
        }
        return false;
    }, 60s));
    size_t orders = 0;
    for (const Seen &s : book.seen)
        orders += s.record && s.table == 0 ? 1 : 0;
    EXPECT_GE(orders, w6::feed::DemoMarket::kOpeningOrders);
}

TEST_F(FeedTest, SchemesAreReadFromTheRouter)
{
    // The schemes looked up below are there only once setUp has run, so it has to succeed first.
    w6::feed::DemoMarket market(session_.connection(), session_.jetStream());
    ASSERT_EQ(market.setUp(0), W6ERR_OK);
    // A well-formed name that isn't there is "not found", whether the repository or the scheme is
    // missing. A space or a `*` in a name makes the URL itself bad.
    struct Case {
        const char *url;
        uint32_t code;
        uint32_t tables;
    } cases[] = {
        {"|MQ|DERIX_MSGSCHEMA|service_demo_orders", W6ERR_OK, 4},
        {"|MQ|DERIX_MSGSCHEMA|DEMO_TRADES", W6ERR_OK, 2},
        {"|MQ|DERIX_MSGSCHEMA|nothing_here", W6ERR_SCHEME_NOT_FOUND, 0},
        {"|MQ|NO_SUCH_REPO|service_demo_orders", W6ERR_SCHEME_NOT_FOUND, 0},
        {"|MQ|bad repo|x", W6ERR_SCHEME_BAD_URL, 0},
        {"|MQ|DERIX_MSGSCHEMA|a*b", W6ERR_SCHEME_BAD_URL, 0},
    };
    for (const Case &c : cases) {
        W6HSCHEME scheme = nullptr;
        EXPECT_EQ(W6SchemeCreateSchemeFromUrl(&scheme, c.url, conn_, 5000, 0), c.code) << c.url;
        // The table count is compared only when a scheme came back; the zeros in the refused rows
        // are fillers.
        if (scheme == nullptr)
            continue;
        uint32_t tables = 0;
        EXPECT_EQ(W6SchemeGetTableCount(scheme, &tables), W6ERR_OK);
        EXPECT_EQ(tables, c.tables) << c.url;
        W6SchemeFreeScheme(scheme);
    }
}

TEST_F(FeedTest, OrderServiceAnswersInTheFormItWasAsked)
{
    w6::feed::DemoMarket market(session_.connection(), session_.jetStream());
    ASSERT_EQ(market.setUp(0), W6ERR_OK);
    w6::feed::DemoServices services(session_.connection(), market);
    ASSERT_TRUE(services.start());
    // The reader is online before the first request goes out, so the orders accepted later reach
    // it while the test pumps.
    Recorder trades;
    openStream(w6::feed::kTradesStream, W6REPL_OPEN_SNAPSHOT_ONLINE, trades);
    ASSERT_TRUE(pumpUntil([&] { return trades.sawEvent(W6REPL_EVENT_ONLINE); }));

    w6::Scheme scheme = w6::feed::orderServiceScheme();
    const w6::SchemeTable &add = messageNamed(scheme, "AddOrder");
    const w6::SchemeTable &del = messageNamed(scheme, "DelOrder");
    const w6::SchemeTable &addReply = messageNamed(scheme, "AddOrderReply");
    const w6::SchemeTable &delReply = messageNamed(scheme, "DelOrderReply");
    std::vector<uint8_t> order = record(add, {{"isin", w6::feed::DemoMarket::instrumentCode(0)},
                                              {"side", "1"},
                                              {"price", "101.25"},
                                              {"qty", "10"},
                                              {"client", "tester"}});
    std::vector<uint8_t> unknownIsin = record(add, {{"isin", "XX0000000000"}, {"side", "1"}, {"price", "1"},
                                                    {"qty", "1"}});
    // Well-formed, but there is no order 42: the service has to answer code 1 instead of failing
    // to decode.
    std::vector<uint8_t> noOrder = record(del, {{"orderId", "42"}});
    // Codes expected: 0 accepted, 1 for an unknown instrument or order, 2 for a body that can't be
    // decoded. The answer comes in the form of the question; three stray bytes have no form to
    // follow and are answered packed.
    struct Case {
        uint32_t type;
        std::vector<uint8_t> body;
        const w6::SchemeTable *answer;
        w6::feed::BodyForm form;
        int32_t code;
    } cases[] = {
        {w6::feed::kAddOrder, w6::feed::encodeBody(add, order, w6::feed::BodyForm::Packed), &addReply,
         w6::feed::BodyForm::Packed, 0},
        {w6::feed::kAddOrder, w6::feed::encodeBody(add, order, w6::feed::BodyForm::Raw), &addReply,
         w6::feed::BodyForm::Raw, 0},
        {w6::feed::kAddOrder, w6::feed::encodeBody(add, unknownIsin, w6::feed::BodyForm::Packed), &addReply,
         w6::feed::BodyForm::Packed, 1},
        {w6::feed::kAddOrder, {1, 2, 3}, &addReply, w6::feed::BodyForm::Packed, 2},
        {w6::feed::kDelOrder, w6::feed::encodeBody(del, noOrder, w6::feed::BodyForm::Packed), &delReply,
         w6::feed::BodyForm::Packed, 1},
    };
    char address[1024];
    // Goes in as the buffer's capacity. The address resolved here serves all the requests below.
    uint32_t length = sizeof address;
    ASSERT_EQ(W6MQServiceResolve(conn_, w6::feed::kOrderService, address, &length, 0, 0), W6ERR_OK);
    std::vector<int64_t> accepted;
    for (const Case &c : cases) {
        W6HMSG msg = nullptr;
        ASSERT_EQ(W6MsgCreateMessage(&msg), W6ERR_OK);
        W6MsgSetFieldStr(msg, "W6_To", address);
        W6MsgSetFieldUINT32(msg, "W6_Type", c.type);
        W6MsgSetBody(msg, c.body.data(), static_cast<uint32_t>(c.body.size()));
        // Lives for one pass of the loop and is handed over by address, so the pump below waits
        // for its callback before the next request is made.
        Reply reply;
        ASSERT_EQ(W6MQAsyncSendMsg(conn_, msg, 10000, Reply::callback, &reply), W6ERR_OK);
        W6MsgFreeMessage(msg);
        ASSERT_TRUE(pumpUntil([&] { return reply.done; }));
        EXPECT_EQ(reply.type, c.type == w6::feed::kAddOrder ? w6::feed::kAddOrderReply : w6::feed::kDelOrderReply);
        std::vector<uint8_t> data;
        // Set by decodeBody to the form it found. The starting value alone would satisfy the
        // packed rows, but not the raw one.
        w6::feed::BodyForm form = w6::feed::BodyForm::Packed;
        ASSERT_TRUE(w6::feed::decodeBody(*c.answer, reply.body.data(), reply.body.size(), data, form));
        EXPECT_EQ(form, c.form);
        EXPECT_EQ(fieldOf<int32_t>(*c.answer, data, "code"), c.code);
        if (c.code == 0 && c.type == w6::feed::kAddOrder)
            accepted.push_back(fieldOf<int64_t>(*c.answer, data, "orderId"));
    }
    // The same order was sent twice, packed and raw, and each has to be accepted as an order of
    // its own.
    ASSERT_EQ(accepted.size(), 2u);
    // The accepted orders are in the stream.
    ASSERT_TRUE(pumpUntil([&] {
        size_t found = 0;
        for (const Seen &s : trades.seen)
            found += s.record && s.table == 0 && (s.replId == accepted[0] || s.replId == accepted[1]);
        // One record for each id. Had both requests been given the same id, a single record would
        // count once and the wait would run out.
        return found == 2;
    }));
}

TEST_F(FeedTest, LoginAndLogoutGoThroughTheLoginService)
{
    // A value the service doesn't give here, so the 1 and the 0 checked below must have been
    // written by the calls.
    uint32_t result = 99;
    EXPECT_EQ(W6MQLogin(conn_, "alice", &result), W6ERR_MQ_NO_RESPONDERS); // no service yet
    EXPECT_EQ(W6MQLogout(conn_), W6ERR_BAD_STATE);                         // nobody logged in
    w6::feed::DemoMarket market(session_.connection(), session_.jetStream());
    ASSERT_EQ(market.setUp(0), W6ERR_OK);
    w6::feed::DemoServices services(session_.connection(), market);
    ASSERT_TRUE(services.start());
    // A refusal shows twice: in the call's return code and as the service's own result, 1.
    EXPECT_EQ(W6MQLogin(conn_, "", &result), W6ERR_MQ_LOGIN_FAILED);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(W6MQLogin(conn_, "alice:secret", &result), W6ERR_OK);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(W6MQLogout(conn_), W6ERR_OK);
    EXPECT_EQ(status(), W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP); // the link does not depend on it
}

TEST_F(FeedTest, NewLifeNumberReachesLiveReaders)
{
    w6::feed::DemoMarket market(session_.connection(), session_.jetStream());
    ASSERT_EQ(market.setUp(0), W6ERR_OK);
    // Gives the stream some history, so the reader is past a real snapshot when the life number
    // changes.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(market.step(), W6ERR_OK);
    Recorder trades;
    openStream(w6::feed::kTradesStream, W6REPL_OPEN_SNAPSHOT_ONLINE, trades);
    ASSERT_TRUE(pumpUntil([&] { return trades.sawEvent(W6REPL_EVENT_ONLINE); }));
    // A second setUp on a market already in use, with the reader online: the change has to arrive
    // as an event, without a reopen.
    ASSERT_EQ(market.setUp(7), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return trades.sawEvent(W6REPL_EVENT_LIFENUM); }));
    // Recorder keeps the first four bytes of an event's body as `code`; here they are the new life
    // number. Using back() also checks that nothing was recorded after the event.
    EXPECT_EQ(trades.seen.back().code, 7u);
    EXPECT_EQ(market.lifeNumber(), 7u);
}

TEST(FeedOptions, CommandLines)
{
    // Rows that fail carry zeros that are never compared. A row without a last value expects 0
    // replicas, and 20, 0 and 4 are the defaults for rate, preload and instruments. "max" is
    // stored as rate 0, yet a typed 0 is refused. Help is accepted without a router URL.
    struct Case {
        std::vector<const char *> args;
        bool ok;
        double rate;
        uint64_t preload;
        size_t instruments;
        int replicas = 0;
    } cases[] = {
        {{"w6feed", "nats://127.0.0.1:4001"}, true, 20, 0, 4},
        {{"w6feed", "nats://127.0.0.1:4001", "--rate", "max", "--preload", "1000"}, true, 0, 1000, 4},
        {{"w6feed", "nats://127.0.0.1:4001", "--rate", "2500.5", "--instruments", "300"}, true, 2500.5, 0, 300},
        {{"w6feed", "nats://127.0.0.1:4001", "--rate", "0"}, false, 0, 0, 0},
        {{"w6feed", "nats://127.0.0.1:4001", "--rate"}, false, 0, 0, 0},
        {{"w6feed", "nats://127.0.0.1:4001", "--instruments", "0"}, false, 0, 0, 0},
        {{"w6feed", "nats://127.0.0.1:4001", "--instruments", "-3"}, false, 0, 0, 0},
        {{"w6feed", "127.0.0.1:4001"}, false, 0, 0, 0},
        {{"w6feed"}, false, 0, 0, 0},
        {{"w6feed", "nats://h:1", "--life", "0"}, false, 0, 0, 0},
        {{"w6feed", "nats://h:1", "--bogus"}, false, 0, 0, 0},
        {{"w6feed", "--help"}, true, 20, 0, 4},
        {{"w6feed", "nats://a:1,nats://b:2,nats://c:3", "--replicas", "3"}, true, 20, 0, 4, 3},
        {{"w6feed", "nats://h:1", "--replicas", "5"}, true, 20, 0, 4, 5},
        {{"w6feed", "nats://h:1", "--replicas", "2"}, false, 0, 0, 0},
        {{"w6feed", "nats://h:1", "--replicas", "0"}, false, 0, 0, 0},
        // A list is taken whole: no item may be cut or lack its port.
        {{"w6feed", "nats://a:1,"}, false, 0, 0, 0},
        {{"w6feed", "nats://a:1,b:2"}, false, 0, 0, 0},
        {{"w6feed", "nats://a:1,nats://b"}, false, 0, 0, 0},
        {{"w6feed", "nats://a"}, false, 0, 0, 0},
        {{"w6feed", "nats://a:1/x"}, false, 0, 0, 0},
        // A router that demands a password: the credentials come before the host.
        {{"w6feed", "nats://s3cret@a:1,nats://u:p@b:2"}, true, 20, 0, 4},
        {{"w6feed", "nats://@a:1"}, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        w6::feed::FeedOptions options;
        std::string error;
        // The arguments include the program's name, as in main.
        bool ok = w6::feed::parseFeedOptions(static_cast<int>(c.args.size()), c.args.data(), options, error);
        EXPECT_EQ(ok, c.ok) << c.args.size() << " " << error;
        // The error text is empty exactly when the line was accepted, so a refusal can't go
        // unexplained.
        EXPECT_EQ(ok, error.empty());
        if (ok) {
            // Plain equality is enough: 20, 0 and 2500.5 are all exact as doubles.
            EXPECT_EQ(options.rate, c.rate);
            EXPECT_EQ(options.preload, c.preload);
            EXPECT_EQ(options.instruments, c.instruments);
            EXPECT_EQ(options.replicas, c.replicas);
        }
    }
}

// The market has as many instruments as it was given, under invented
// codes, and its order service takes no other.
TEST_F(FeedTest, OrderServiceTakesTheMarketsInstrumentsOnly)
{
    w6::feed::DemoMarket market(session_.connection(), session_.jetStream(), 7);
    ASSERT_EQ(market.setUp(0), W6ERR_OK);
    std::vector<std::string> expected;
    for (size_t i = 0; i < 7; ++i)
        expected.push_back(w6::feed::DemoMarket::instrumentCode(i));
    // Both contents and order count: instrument i of the market has the code made from index i,
    // and index 0 gives number 1.
    EXPECT_EQ(market.instruments(), expected);
    EXPECT_EQ(expected.front(), "DEMO00000001");
    int64_t id = 0;
    std::string why;
    // Uses the last of the seven, index 6, to test the upper edge from inside. The order goes
    // straight to the market, with no service between.
    w6::feed::DemoMarket::Order order{expected.back(), 1, 10000, 5, 0, "tester"};
    EXPECT_TRUE(market.addOrder(order, id, why)) << why;
    // Index 7 is the first one past the market's seven. A code can be made for it all the same, so
    // the refusal has to come from addOrder.
    order.isin = w6::feed::DemoMarket::instrumentCode(7);
    EXPECT_FALSE(market.addOrder(order, id, why));
    EXPECT_EQ(why, "unknown instrument");
}

} // namespace
} // namespace router_test
