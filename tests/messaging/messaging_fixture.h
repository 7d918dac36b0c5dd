// Tests of the messaging objects: an environment with the messaging and
// replication parts started, the class logs of publishers and listeners
// recorded, a scheme file of a test service, and on demand a nats-server
// with an active connection to it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/recording_logger.h"
#include "morva.h"
#include "support/nats_server.h"
#include "w6_local/temp_dir.h"

namespace messaging_test {

// What a listener callback received, copied during the call.
struct Seen {
    uint32_t type = 0;
    uint32_t msgId = 0;
    size_t msgIndex = 0;
    std::string msgName;
    bool named = false;
    uint32_t userId = 0;
    std::vector<uint8_t> data;
    bool dataNull = true;
    mv_listener_t *listener = nullptr;
    mv_conn_t *conn = nullptr;
};

class Inbox {
public:
    static uint32_t callback(mv_conn_t *conn, mv_listener_t *listener, const mv_msg_t *msg, void *user);

    std::vector<uint32_t> types() const;
    size_t count(uint32_t type) const;
    // The last record of the type; fails the test when there is none.
    const Seen &last(uint32_t type) const;

    std::vector<Seen> seen;
    uint32_t answer = 0; // what the callback returns
    std::function<void(const Seen &)> onSeen;
};

class MessagingTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A connection that is never opened: enough for everything but sends.
    mv_conn_t *offlineConnection();
    // Starts a nats-server and brings `conn_` to MV_STATE_ACTIVE.
    void startRouter();
    bool pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void pumpFor(std::chrono::milliseconds time);

    // A callback sink that lives as long as the test's listeners.
    Inbox &makeInbox() { return inboxes_.emplace_back(); }

    // Objects made here are destroyed by TearDown unless a test destroys
    // them itself with the two helpers below.
    mv_publisher_t *newPublisher(const std::string &url, mv_conn_t *conn);
    mv_listener_t *newListener(const std::string &url, mv_conn_t *conn, Inbox &inbox);
    void destroyPublisher(mv_publisher_t *publisher);
    void destroyListener(mv_listener_t *listener);

    // "|FILE|<path>|svc": messages AddOrder (id 10, index 0, stamped field
    // moment), AddOrderReply (20), Note (no id), Floaty (30, a float) and
    // BadStamp (40, names a stamp field it lacks).
    std::string schemeUrl();

    // Whether a publisher or listener logged a line containing `text`.
    bool logged(const std::string &text) const;
    size_t logCount(const std::string &text) const;
    std::string logText() const;

    static const char *kSchemeText;

    RecordingLogger publisherLog_{"morva.publisher"};
    RecordingLogger listenerLog_{"morva.listener"};
    TempDir dir_;
    morva::test::NatsServer server_;
    mv_conn_t *conn_ = nullptr;

private:
    std::deque<Inbox> inboxes_;
    std::vector<mv_publisher_t *> publishers_;
    std::vector<mv_listener_t *> listeners_;
    std::vector<mv_conn_t *> connections_;
};

// The 10-byte time value at `at`.
struct TimeValue {
    uint16_t year;
    uint8_t month, day, hour, minute, second, reserved;
    uint16_t millisecond;
};
TimeValue readTime(const void *at);

// A case of an object's init that is refused: the URL, whether a connection
// is given, the code and the log line expected.
struct InitCase {
    const char *label;
    const char *url;
    bool withConnection;
    uint32_t code;
    const char *line;
};

inline void PrintTo(const InitCase &c, std::ostream *out)
{
    *out << c.label;
}

} // namespace messaging_test
