/*
 * Runs a router for each test, with a session that writes to it and a client connection that reads
 * from it, and turns the reader's callbacks into a list that tests can search. Nothing arrives by
 * itself: pumpUntil takes one message at a time from the connection and hands it to the
 * replication library, which calls Recorder::callback, which appends to `seen`. SetUp has to come
 * before connect, and connect before pumping. The record helpers at the end build data for the
 * tables of demoScheme.
 */
#include "router_fixture.h"

#include <cstring>

#include "feed/record_builder.h"
#include "scheme/record.h"
#include "scheme/scheme_text.h"

namespace router_test {

// A call with a record is data; one without is an event, told by the message. All is copied,
// because pumpUntil frees the message right after it is processed.
uint32_t Recorder::callback(W6HRECORD record, uint32_t table, W6HMSG msg, void *context)
{
    auto *self = static_cast<Recorder *>(context);
    Seen seen;
    seen.table = table;
    if (record != nullptr) {
        const void *data = nullptr;
        const uint8_t *nulls = nullptr;
        EXPECT_EQ(W6RecordGetBuffers(record, &data, &nulls), W6ERR_OK);
        seen.record = true;
        // The whole record: the handle is the record, which knows its sizes.
        const auto *bytes = static_cast<const uint8_t *>(data);
        seen.data.assign(bytes, bytes + record->dataSize());
        // replID is in bytes 0 to 7 and replRev in 8 to 15; a shorter record leaves both at their
        // defaults.
        if (seen.data.size() >= 16) {
            std::memcpy(&seen.replId, bytes, 8);
            std::memcpy(&seen.revision, bytes + 8, 8);
        }
        if (nulls != nullptr)
            seen.nulls.assign(nulls, nulls + record->fieldCount());
    } else {
        EXPECT_EQ(W6MsgCopyFieldINT32(msg, "W6_Type", &seen.event), W6ERR_OK);
        const void *body = nullptr;
        uint32_t size = 0;
        if (W6MsgGetBody(msg, &body, &size) == W6ERR_OK && size != 0) {
            const auto *bytes = static_cast<const uint8_t *>(body);
            seen.data.assign(bytes, bytes + size);
            // For a life number event this is the new number; a shorter body leaves `code` alone.
            if (size >= 4)
                std::memcpy(&seen.code, bytes, 4);
        }
        const void *address = nullptr;
        if (W6MsgGetBinaryField(msg, "W6_Redirect_Address", &address, nullptr) == W6ERR_OK)
            seen.redirect = static_cast<const char *>(address);
    }
    self->seen.push_back(seen);
    // Called after the append, with a reference into `seen`: a hook that changes the list makes
    // that reference invalid.
    if (self->onSeen)
        self->onSeen(self->seen.back());
    return 0;
}

std::vector<int32_t> Recorder::events() const
{
    std::vector<int32_t> out;
    for (const Seen &s : seen) {
        if (!s.record)
            out.push_back(s.event);
    }
    return out;
}

size_t Recorder::records() const
{
    size_t count = 0;
    for (const Seen &s : seen)
        count += s.record ? 1 : 0;
    return count;
}

// Searches everything recorded so far. To wait for an event a second time, clear `seen` first.
bool Recorder::sawEvent(int32_t event) const
{
    for (const Seen &s : seen) {
        if (!s.record && s.event == event)
            return true;
    }
    return false;
}

void RouterTest::SetUp()
{
    ASSERT_TRUE(server_.start()) << server_.logText();
    ASSERT_EQ(W6MQStartup(), W6ERR_OK);
    ASSERT_EQ(W6ReplStartup(), W6ERR_OK);
    ASSERT_TRUE(session_.connect(server_.url(), "test-writer"));
    ASSERT_EQ(W6MQCreateConnection(&conn_), W6ERR_OK);
}

void RouterTest::TearDown()
{
    // GoogleTest calls TearDown even when SetUp failed, so there may be no connection yet. The
    // rest is undone in the reverse order of SetUp.
    if (conn_ != nullptr) {
        W6MQDisconnect(conn_);
        W6MQFreeConnection(conn_);
    }
    W6ReplCleanup();
    W6MQCleanup();
}

void ConnectedRouterTest::SetUp()
{
    RouterTest::SetUp();
    // A failed ASSERT leaves only the base SetUp, so without this check connect would run with no
    // connection made.
    if (!HasFatalFailure())
        connect();
}

void RouterTest::connect()
{
    ASSERT_EQ(W6MQConnectEx2(conn_, server_.connectString("router-test").c_str(), 0), W6ERR_OK);
    ASSERT_TRUE(waitStatus(W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP)) << std::hex << status();
}

uint32_t RouterTest::status()
{
    uint32_t word = 0;
    EXPECT_EQ(W6MQGetStatus(conn_, &word), W6ERR_OK);
    return word;
}

bool RouterTest::waitStatus(uint32_t expected, std::chrono::milliseconds timeout)
{
    // The whole word is compared: an extra status bit keeps it waiting.
    return morva::test::waitUntil([&] { return status() == expected; }, timeout);
}

bool RouterTest::pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    return morva::test::stepUntil(
        done,
        [&] {
            W6HMSG msg = nullptr;
            uint32_t code = W6MQGetMsg(conn_, &msg, 20);
            if (code == W6ERR_OK) {
                W6ReplProcessMessage(conn_, msg);
                W6MsgFreeMessage(msg);
            } else if (code == W6ERR_MQ_CONNECTION_LOST) {
                // Not a failure, so a test may restart the router while it pumps.
                morva::test::pauseBriefly(); // the link is being re-established
            } else if (code != W6ERR_MQ_NO_MESSAGE) {
                ADD_FAILURE() << "W6MQGetMsg: 0x" << std::hex << code;
                return false;
            }
            return true;
        },
        timeout);
}

void RouterTest::pumpFor(std::chrono::milliseconds time)
{
    // The five spare seconds let the time pass before the limit strikes: one second of pumping has
    // a limit of six.
    pumpUntil(morva::test::timePassed(time), time + std::chrono::seconds(5));
}

w6::Scheme RouterTest::demoScheme(const std::string &name, uint32_t life)
{
    // replID and replRev come first in both tables, because Recorder and recordBytes rely on their
    // offsets.
    std::string text = "[dbscheme:" + name + "]\ntable=orders\ntable=deals\nlifenum=" + std::to_string(life) +
                       "\n[table:" + name + ":orders]\nfield=replID,i8\nfield=replRev,i8\nfield=replAct,i8\n"
                       "field=price,d16.5\nfield=isin,c12\n"
                       "[table:" +
                       name + ":deals]\nfield=replID,i8\nfield=replRev,i8\nfield=replAct,i8\nfield=price,d16.5\n";
    w6::Scheme scheme;
    EXPECT_EQ(w6::schemeFromText(text, name, scheme), W6ERR_OK);
    return scheme;
}

uint64_t RouterTest::writeRecord(w6::feed::DatastreamWriter &writer, uint32_t table, int64_t replId,
                                 const std::string &price, w6::feed::DatastreamWriter::Mark mark)
{
    uint64_t sequence = 0;
    EXPECT_EQ(writer.publishRecord(table, replId, recordMessage(writer, table, replId, price), mark, &sequence),
              W6ERR_OK);
    return sequence;
}

std::vector<uint8_t> RouterTest::recordMessage(const w6::feed::DatastreamWriter &writer, uint32_t table,
                                               int64_t replId, const std::string &price)
{
    // `table` is an unchecked index: 0 is orders, 1 is deals.
    w6::feed::RecordBuilder builder(writer.scheme().tables[table]);
    EXPECT_EQ(builder.set("replID", std::to_string(replId)), W6ERR_OK);
    EXPECT_EQ(builder.set("price", price), W6ERR_OK);
    return builder.message();
}

std::vector<uint8_t> RouterTest::recordBytes(const w6::feed::DatastreamWriter &writer, uint32_t table, int64_t replId,
                                             const std::string &price, int64_t revision)
{
    std::vector<uint8_t> bytes = recordMessage(writer, table, replId, price);
    // Overwrites replRev, the second eight-byte field.
    std::memcpy(bytes.data() + 8, &revision, sizeof revision);
    return bytes;
}

} // namespace router_test
