// A router for one listener test: its own nats-server, the environment open
// with standard-error loggers (captured), one library connection pumped to
// MV_STATE_ACTIVE, and a plain NATS session that writes streams as the feed
// does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/stderr_capture.h"
#include "feed/datastream_writer.h"
#include "feed/demo_market.h"
#include "feed/nats_session.h"
#include "morva.h"
#include "support/nats_server.h"
#include "w6_local/temp_dir.h"
#include "w6sys.h"

namespace repl_test {

// One message as the client's callback saw it (copied: the record lives
// only during the call).
struct Received {
    uint32_t type = 0;
    size_t index = 0;
    std::string name;
    int64_t rev = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> nulls;

    std::string text() const { return data.empty() ? "" : std::string(reinterpret_cast<const char *>(data.data())); }
    uint32_t u32() const;
};

// Collects what a listener delivers; `answer` is the callback's result.
// Listeners made with ReplTest::listen reach it through a route that the
// inbox cuts when it goes: a test that stops at a failed assertion leaves
// its inboxes behind while the fixture still holds open listeners.
class Inbox {
public:
    Inbox() = default;
    Inbox(const Inbox &other);
    Inbox &operator=(const Inbox &other);
    ~Inbox();

    static uint32_t callback(mv_conn_t *conn, mv_listener_t *listener, const mv_msg_t *msg, void *self);
    // The callback for `route()`: drops the message once the inbox is gone.
    static uint32_t routedCallback(mv_conn_t *conn, mv_listener_t *listener, const mv_msg_t *msg, void *route);
    // Where this inbox is while it lives (null after).
    std::shared_ptr<Inbox *> route() const { return route_; }

    std::vector<uint32_t> types() const;
    size_t count(uint32_t type) const;
    // Revisions of the records of one table (by name), in arrival order.
    std::vector<int64_t> revisions(const std::string &table) const;
    // Text of the last MV_MSG_REPL_STATE.
    std::string state() const;
    bool saw(uint32_t type) const { return count(type) != 0; }

    std::vector<Received> got;
    uint32_t answer = 0;
    std::function<uint32_t(const Received &)> onMessage;

private:
    std::shared_ptr<Inbox *> route_ = std::make_shared<Inbox *>(this);
};

class ReplTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a listener on the connection; null on failure (a test failure).
    mv_listener_t *listen(const std::string &url, Inbox &inbox);
    void destroy(mv_listener_t *&listener);

    bool pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void pumpFor(std::chrono::milliseconds time);
    bool connectionActive();

    // Orders and deals, the shape of the demo trades stream.
    static w6::Scheme tradesScheme(const std::string &name, uint32_t life = 1);
    uint64_t write(w6::feed::DatastreamWriter &writer, uint32_t table, int64_t replId,
                   w6::feed::DatastreamWriter::Mark mark = w6::feed::DatastreamWriter::Mark::None);
    // Whether the standard-error log holds the text.
    bool logged(const std::string &text) const { return capture_.text().find(text) != std::string::npos; }

    std::string connectionUrl() const;

    TempDir dir_;
    morva::test::NatsServer server_;
    w6::feed::NatsSession session_;
    StderrCapture capture_;
    mv_conn_t *conn_ = nullptr;
    std::vector<mv_listener_t *> listeners_;
    // The routes of the listeners made by listen(): they outlive every
    // listener, so a late message finds a cut route, never a dead inbox.
    std::vector<std::shared_ptr<Inbox *>> routes_;
};

// The demo feed's market on the test's router: its streams made, the market
// open.
class MarketTest : public ReplTest {
protected:
    void SetUp() override;

    std::unique_ptr<w6::feed::DemoMarket> market_;
};

// A "TRADES" stream of tradesScheme on the test's router and its writer.
class TradesTest : public ReplTest {
protected:
    void SetUp() override;

    std::unique_ptr<w6::feed::DatastreamWriter> writer_;
};

} // namespace repl_test
