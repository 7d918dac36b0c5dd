// A router for one test: its own nats-server, the platform started, one
// connection through the platform, and a plain NATS session for writing
// streams and answering requests as the other side would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "feed/datastream_writer.h"
#include "feed/nats_session.h"
#include "support/nats_server.h"
#include "w6repl.h"
#include "w6sys.h"

namespace router_test {

// What a datastream callback saw, in order.
struct Seen {
    bool record = false;
    uint32_t table = 0;
    int32_t event = 0;      // W6_Type of an event
    uint32_t code = 0;      // first 4 bytes of an event's body
    int64_t revision = 0;   // replRev of a record
    int64_t replId = 0;
    std::vector<uint8_t> data;  // the record's data, or an event's body
    std::vector<uint8_t> nulls; // empty when the record had none
    std::string redirect;       // W6_Redirect_Address of a redirect

    // A record's data followed by its indicator bytes, as it was written.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> all = data;
        all.insert(all.end(), nulls.begin(), nulls.end());
        return all;
    }
};

// Collects what a datastream delivers; optionally acts inside the callback.
class Recorder {
public:
    std::vector<Seen> seen;
    std::function<void(const Seen &)> onSeen;

    static uint32_t callback(W6HRECORD record, uint32_t table, W6HMSG msg, void *context);
    std::vector<int32_t> events() const;
    size_t records() const;
    bool sawEvent(int32_t event) const;
};

class RouterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects `conn_` and waits for the router link.
    void connect();
    uint32_t status();
    bool waitStatus(uint32_t expected, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Pumps the connection as the gateway library does (W6MQGetMsg, then the
    // replication client) until `done` holds; false on time-out.
    bool pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Pumps for a while, for checks that nothing more arrives.
    void pumpFor(std::chrono::milliseconds time);

    // A scheme for the tests: tables orders and deals.
    static w6::Scheme demoScheme(const std::string &name, uint32_t life = 1);
    // Writes record `replId` of table `table` (0 orders, 1 deals) with a price text.
    uint64_t writeRecord(w6::feed::DatastreamWriter &writer, uint32_t table, int64_t replId,
                         const std::string &price,
                         w6::feed::DatastreamWriter::Mark mark = w6::feed::DatastreamWriter::Mark::None);
    // The message writeRecord writes: data, then one indicator byte per field.
    static std::vector<uint8_t> recordMessage(const w6::feed::DatastreamWriter &writer, uint32_t table,
                                              int64_t replId, const std::string &price);
    // What a client gets of that record: the message with its revision (its
    // stream sequence) in replRev.
    static std::vector<uint8_t> recordBytes(const w6::feed::DatastreamWriter &writer, uint32_t table, int64_t replId,
                                            const std::string &price, int64_t revision);

    morva::test::NatsServer server_;
    w6::feed::NatsSession session_;
    W6HCONN conn_ = nullptr;
};

// A RouterTest whose connection is up when the test starts.
class ConnectedRouterTest : public RouterTest {
protected:
    void SetUp() override;
};

} // namespace router_test
