/*
 * Runs a client connection against a test's own router and turns its callbacks into records a test
 * can inspect. ReplTest::SetUp starts the server, connects the writing session, opens the
 * environment and pumps the connection until it is active; the derived set-ups then add their
 * streams. While pumpUntil processes the connection, routedCallback finds the inbox through its
 * route and appends a copy of the message. TearDown releases listeners first, then the connection,
 * then the environment.
 */
#include "repl_fixture.h"

#include <cstdio>
#include <cstring>

#include "feed/record_builder.h"
#include "scheme/scheme_text.h"

namespace repl_test {

// Takes the first four bytes in host order. Shorter data gives 0, so a zero does not prove that a
// value was there.
uint32_t Received::u32() const
{
    uint32_t value = 0;
    if (data.size() >= sizeof value)
        std::memcpy(&value, data.data(), sizeof value);
    return value;
}

// route_ is left out on purpose: the copy gets a route of its own that points to itself. Sharing
// one would let the copy's destructor cut off the original's listeners.
Inbox::Inbox(const Inbox &other) : got(other.got), answer(other.answer), onMessage(other.onMessage) {}

// Keeps this inbox's own route, so listeners already bound to it go on delivering here.
Inbox &Inbox::operator=(const Inbox &other)
{
    got = other.got;
    answer = other.answer;
    onMessage = other.onMessage;
    return *this;
}

// Clears the pointer inside the shared slot, not just this reference to it. The fixture's routes_
// keeps the slot alive, so a late callback reads null from it.
Inbox::~Inbox()
{
    *route_ = nullptr;
}

// route is the address of the slot, not of the inbox. With the inbox gone the listener gets 0,
// whatever answer had been set to.
uint32_t Inbox::routedCallback(mv_conn_t *conn, mv_listener_t *listener, const mv_msg_t *msg, void *route)
{
    Inbox *inbox = *static_cast<Inbox **>(route);
    return inbox != nullptr ? callback(conn, listener, msg, inbox) : 0;
}

uint32_t Inbox::callback(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *self)
{
    auto &inbox = *static_cast<Inbox *>(self);
    Received r;
    r.type = msg->type;
    if (msg->data != nullptr)
        r.data.assign(static_cast<const uint8_t *>(msg->data), static_cast<const uint8_t *>(msg->data) + msg->data_size);
    if (msg->type == MV_MSG_REPLDATA) {
        // The cast holds only for this message type, whose larger struct begins with the common
        // message header.
        const auto *record = reinterpret_cast<const mv_msg_repldata_t *>(msg);
        r.index = record->msg_index;
        r.name = record->msg_name != nullptr ? record->msg_name : "";
        r.rev = record->rev;
        if (record->nulls != nullptr)
            r.nulls.assign(record->nulls, record->nulls + record->num_nulls);
    }
    // Stored before the hook runs, so onMessage already finds the message in got. When a hook is
    // set, its result replaces answer. The hook gets a reference into got and must not use it
    // after changing that vector.
    inbox.got.push_back(r);
    if (inbox.onMessage)
        return inbox.onMessage(inbox.got.back());
    return inbox.answer;
}

std::vector<uint32_t> Inbox::types() const
{
    std::vector<uint32_t> out;
    for (const Received &r : got)
        out.push_back(r.type);
    return out;
}

size_t Inbox::count(uint32_t type) const
{
    size_t n = 0;
    for (const Received &r : got)
        n += r.type == type;
    return n;
}

std::vector<int64_t> Inbox::revisions(const std::string &table) const
{
    std::vector<int64_t> out;
    for (const Received &r : got)
        if (r.type == MV_MSG_REPLDATA && r.name == table)
            out.push_back(r.rev);
    return out;
}

std::string Inbox::state() const
{
    for (auto it = got.rbegin(); it != got.rend(); ++it)
        if (it->type == MV_MSG_REPL_STATE)
            return it->text();
    return "";
}

void MarketTest::SetUp()
{
    ReplTest::SetUp();
    // A fatal failure in the base set-up returns from that function only. Without this check the
    // market would be built on a session that may not be connected.
    if (HasFatalFailure())
        return;
    market_ = std::make_unique<w6::feed::DemoMarket>(session_.connection(), session_.jetStream());
    ASSERT_EQ(market_->setUp(0), W6ERR_OK);
    ASSERT_EQ(market_->open(), W6ERR_OK);
}

void TradesTest::SetUp()
{
    ReplTest::SetUp();
    if (HasFatalFailure())
        return;
    writer_ = std::make_unique<w6::feed::DatastreamWriter>(session_.connection(), session_.jetStream());
    ASSERT_EQ(writer_->create(tradesScheme("TRADES")), W6ERR_OK);
}

std::string ReplTest::connectionUrl() const
{
    return "w6tcp://127.0.0.1:" + std::to_string(server_.port()) + ";app_name=repl_test;name=router";
}

void ReplTest::SetUp()
{
    setenv("W6_LOG_DIR", (dir_.path() + "/logs").c_str(), 1);
    ASSERT_TRUE(server_.start()) << server_.logText();
    ASSERT_TRUE(session_.connect(server_.url(), "writer"));
    ASSERT_EQ(mv_env_open("log=std;subsystems=mq,replclient"), MV_ERR_OK);
    ASSERT_EQ(mv_conn_new(connectionUrl().c_str(), &conn_), MV_ERR_OK);
    ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return connectionActive(); })) << capture_.text();
}

void ReplTest::TearDown()
{
    // The log first: whatever the teardown does, it is not lost.
    if (HasFailure())
        std::printf("--- captured log ---\n%s\n", capture_.text().c_str());
    std::fflush(stdout);
    // A listener the test left open may still call back while it is
    // destroyed or its connection closes; its inbox may be gone with the
    // test's body, and its route then drops the message.
    for (mv_listener_t *listener : listeners_)
        mv_lsn_destroy(listener);
    listeners_.clear();
    // Null when set-up stopped before the connection was made, as TearDown runs even then.
    if (conn_ != nullptr) {
        mv_conn_close(conn_);
        mv_conn_destroy(conn_);
        conn_ = nullptr;
    }
    mv_env_close();
}

mv_listener_t *ReplTest::listen(const std::string &url, Inbox &inbox)
{
    mv_listener_t *listener = nullptr;
    // The route is stored before the listener is made, because the library keeps its raw address.
    // That address stays valid when routes_ grows, since only the shared pointers move.
    routes_.push_back(inbox.route());
    uint32_t code = mv_lsn_new(conn_, url.c_str(), Inbox::routedCallback, routes_.back().get(), &listener);
    EXPECT_EQ(code, MV_ERR_OK) << url;
    if (listener != nullptr)
        listeners_.push_back(listener);
    return listener;
}

void ReplTest::destroy(mv_listener_t *&listener)
{
    // Taken off the list first, so that TearDown does not destroy the listener a second time.
    std::erase(listeners_, listener);
    EXPECT_EQ(mv_lsn_destroy(listener), MV_ERR_OK);
    listener = nullptr;
}

bool ReplTest::connectionActive()
{
    uint32_t state = 0;
    return mv_conn_getstate(conn_, &state) == MV_ERR_OK && state == MV_STATE_ACTIVE;
}

// Processes the connection step by step until done() holds or the time runs out. Every listener on
// the connection is served, not just the one being waited for.
bool ReplTest::pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    return morva::test::stepUntil(
        done,
        [&] {
            uint32_t code = mv_conn_process(conn_, 20, 0);
            // A timeout only means that nothing arrived. After other errors, such as those of a
            // lost link, a short pause keeps the loop from spinning, and the wait goes on.
            if (code != MV_ERR_OK && code != MV_ERR_TIMEOUT)
                morva::test::pauseBriefly();
            return true;
        },
        timeout);
}

void ReplTest::pumpFor(std::chrono::milliseconds time)
{
    // The limit lies 5 s beyond the requested time, so the elapsed time ends the wait: 200 ms gets
    // a limit of 5200 ms.
    pumpUntil(morva::test::timePassed(time), time + std::chrono::seconds(5));
}

// Table order matters to callers of write(): orders is table 0 and deals is table 1.
w6::Scheme ReplTest::tradesScheme(const std::string &name, uint32_t life)
{
    std::string text = "[dbscheme:" + name + "]\ntable=orders\ntable=deals\nlifenum=" + std::to_string(life) +
                       "\n[table:" + name +
                       ":orders]\nfield=replID,i8\nfield=replRev,i8\nfield=replAct,i8\n"
                       "field=price,d16.5\nfield=isin,c12\nindex=IDX_ID,UNIQUE,replID\n"
                       "[table:" +
                       name + ":deals]\nfield=replID,i8\nfield=replRev,i8\nfield=replAct,i8\nfield=qty,i4\n";
    w6::Scheme scheme;
    EXPECT_EQ(w6::schemeFromText(text, name, scheme), W6ERR_OK);
    return scheme;
}

// Sets replID alone and returns the sequence publishRecord reports, or 0 if it reports none. table
// must be a valid position in the writer's scheme.
uint64_t ReplTest::write(w6::feed::DatastreamWriter &writer, uint32_t table, int64_t replId,
                         w6::feed::DatastreamWriter::Mark mark)
{
    w6::feed::RecordBuilder builder(writer.scheme().tables[table]);
    EXPECT_EQ(builder.set("replID", std::to_string(replId)), W6ERR_OK);
    uint64_t sequence = 0;
    EXPECT_EQ(writer.publishRecord(table, replId, builder.message(), mark, &sequence), W6ERR_OK);
    return sequence;
}

} // namespace repl_test
