// The order-book listener against the demo feed's market: the snapshot's
// orders, then the log from the bind revision + 1, joined into one stream
// whose union is the book the log describes.
#include <algorithm>
#include <cstring>
#include <map>

#include "feed/demo_market.h"
#include "repl_fixture.h"
#include "replication/listener_w6ordbook.h"

namespace repl_test {
namespace {

using namespace std::chrono_literals;

// Compared with the low byte of a log record's action. applyLog tests for kRemoved alone, so the
// other two values both end as insert-or-overwrite.
enum LogAction { kAdded = 0, kChanged = 1, kRemoved = 2 };

// Reads one integer field by name: walks the scheme's message list to position index, then that
// message's fields, and copies the bytes at the field's offset. The scheme must not be null and
// the field must be at most 8 bytes wide. An index past the last message, or an unknown name,
// fails the test and gives 0.
int64_t fieldValue(const mv_scheme_desc_t *scheme, size_t index, const Received &record, const char *field)
{
    const mv_message_desc_t *message = scheme->messages;
    for (size_t i = 0; i < index && message != nullptr; ++i)
        message = message->next;
    for (const mv_field_desc_t *f = message != nullptr ? message->fields : nullptr; f != nullptr; f = f->next) {
        if (std::strcmp(f->name, field) != 0)
            continue;
        // Starts at zero because a narrower field fills only the low bytes on a little-endian
        // host. A 4-byte -5 therefore reads as 4294967291 until the sign extension below makes it
        // -5 again.
        int64_t value = 0;
        EXPECT_LE(f->offset + f->size, record.data.size());
        std::memcpy(&value, record.data.data() + f->offset, f->size);
        // Sign-extend the narrower integers of the book (qty is i4).
        if (f->size == 4)
            value = static_cast<int32_t>(value);
        return value;
    }
    ADD_FAILURE() << "no field " << field;
    return 0;
}

// Folds one log record into the book, where the last record for an id wins, so records must come
// in arrival order. An order added with qty 10, changed to 4 and then removed goes 10, 4, gone.
// Removing an id the book does not hold changes nothing.
void applyLog(std::map<int64_t, int64_t> &book, const mv_scheme_desc_t *scheme, const Received &r)
{
    int64_t id = fieldValue(scheme, r.index, r, "orderId");
    // Only the low byte decides: a value of 0x102 counts as 2, a removal.
    int64_t action = fieldValue(scheme, r.index, r, "action") & 0xFF;
    if (action == kRemoved)
        book.erase(id);
    else
        book[id] = fieldValue(scheme, r.index, r, "qty");
}

// Drives the market and supplies the reference the book listener is judged by: bookFromLog reads
// the log through a separate w6repl listener, so it does not depend on the snapshot or the join
// under test.
class OrderBookTest : public MarketTest {
protected:
    // Market events, landed in their streams when it returns: the feed
    // queues its writes, and a reader opened right after must find them.
    void steps(int count)
    {
        // A fatal assertion returns from this helper only, not from the test that called it.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(market_->step(), W6ERR_OK);
        ASSERT_EQ(market_->flush(), W6ERR_OK);
    }

    // The book as the whole log describes it, read by a plain listener.
    std::map<int64_t, int64_t> bookFromLog(int64_t &lastRevision)
    {
        // This inbox dies on return while its listener stays open until TearDown. The inbox's
        // destructor cuts the route, so messages that arrive later are dropped.
        Inbox inbox;
        mv_listener_t *log = listen("w6repl://DEMO_ORDLOG", inbox);
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // function that returns the map.
        EXPECT_EQ(mv_lsn_open(log, "mode=snapshot+online"), MV_ERR_OK);
        EXPECT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
        const mv_scheme_desc_t *scheme = nullptr;
        mv_lsn_getscheme(log, &scheme);
        std::map<int64_t, int64_t> book;
        // Replays the records in arrival order, so lastRevision ends as the revision of the last
        // one. With no records the caller's value stays as it was.
        for (const Received &r : inbox.got) {
            if (r.type != MV_MSG_REPLDATA)
                continue;
            applyLog(book, scheme, r);
            lastRevision = r.rev;
        }
        return book;
    }
};

TEST_F(OrderBookTest, SnapshotThenLogFromTheBindRevisionGivesTheFeedsBook)
{
    // The book is refreshed between two runs of steps, so the snapshot lags the log by 40 steps
    // and the listener has to take the rest from the log.
    steps(80);
    ASSERT_EQ(market_->refreshBook(), W6ERR_OK);
    steps(40);

    Inbox inbox;
    mv_listener_t *book = listen("w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK;name=book", inbox);
    ASSERT_EQ(mv_lsn_open(book, nullptr), MV_ERR_OK);
    uint32_t state = 0;
    ASSERT_EQ(mv_lsn_getstate(book, &state), MV_ERR_OK);
    // Opening only starts here; the state moves on while pumpUntil processes the connection.
    EXPECT_EQ(state, MV_STATE_OPENING);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    // These steps come after the online message, so they test that the book keeps following the
    // log live.
    steps(20);
    int64_t lastRevision = 0;
    std::map<int64_t, int64_t> expected = bookFromLog(lastRevision);
    ASSERT_FALSE(expected.empty());
    // The book must catch up with the reference before the two are compared, or its missing tail
    // would look like a wrong join. If the reference ended at revision 140, a book whose last log
    // record is 139 keeps waiting.
    ASSERT_TRUE(pumpUntil([&] {
        std::vector<int64_t> log = inbox.revisions("orders_log");
        return !log.empty() && log.back() >= lastRevision;
    }));

    // The downcast gives access to phase() and bindRevision(), which the checks below need.
    auto *orderBook = dynamic_cast<morva::ListenerW6OrdBook *>(book);
    EXPECT_EQ(orderBook->phase(), morva::ListenerW6OrdBook::kPhaseOnline);
    ASSERT_EQ(mv_lsn_getstate(book, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_ACTIVE);
    const mv_scheme_desc_t *scheme = nullptr;
    ASSERT_EQ(mv_lsn_getscheme(book, &scheme), MV_ERR_OK);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->num_messages, 3u); // orders, info, orders_log
    // Received::index counts along this list, so log records must carry 2, and fieldValue finds
    // their fields by the same position.
    EXPECT_STREQ(scheme->messages->next->next->name, "orders_log");

    ASSERT_FALSE(inbox.got.empty());
    EXPECT_EQ(inbox.got.front().type, MV_MSG_OPEN);
    // The probes closed with their state: no failed close on the way.
    EXPECT_FALSE(logged("internal error W6ReplGetResumeData"));
    EXPECT_FALSE(logged("switchToActive: "));
    std::map<int64_t, int64_t> joined;
    bool online = false;
    int64_t firstLog = 0;
    // Rebuilds the book from the single stream the client saw. The first log record sets online,
    // and a snapshot record after that point breaks the order the join promises.
    for (const Received &r : inbox.got) {
        if (r.type != MV_MSG_REPLDATA)
            continue;
        EXPECT_NE(r.name, "info"); // the bind table is not handed on
        if (r.name == "orders") {
            EXPECT_FALSE(online) << "snapshot record after the log began";
            EXPECT_EQ(r.index, 0u);
            // A removed order stays in the snapshot as a deletion.
            if (fieldValue(scheme, 0, r, "replAct") != 0)
                joined.erase(fieldValue(scheme, 0, r, "replID"));
            else
                joined[fieldValue(scheme, 0, r, "replID")] = fieldValue(scheme, 0, r, "qty");
        } else {
            EXPECT_EQ(r.name, "orders_log");
            EXPECT_EQ(r.index, 2u);
            // online is still false only for the first log record, so firstLog keeps that record's
            // revision and later ones do not overwrite it.
            if (!online)
                firstLog = r.rev;
            online = true;
            applyLog(joined, scheme, r);
        }
    }
    EXPECT_TRUE(online);
    // The log must continue right where the snapshot ends: with a bind revision of 200 the first
    // log record is 201. A higher one would mean a gap, a lower one a change applied twice.
    EXPECT_EQ(firstLog, orderBook->bindRevision() + 1);
    EXPECT_TRUE(logged("open: start from revision " + std::to_string(orderBook->bindRevision() + 1) + "."));
    // Comparing whole maps catches a missing order, a leftover order and a wrong quantity alike.
    EXPECT_EQ(joined, expected);

    ASSERT_EQ(mv_lsn_close(book), MV_ERR_OK);
    EXPECT_EQ(inbox.got.back().type, MV_MSG_CLOSE);
    EXPECT_TRUE(logged("close: close online."));
}

TEST_F(OrderBookTest, AReopenedBookStartsAgainWithTheWholeSnapshot)
{
    steps(60);
    ASSERT_EQ(market_->refreshBook(), W6ERR_OK);
    Inbox inbox;
    mv_listener_t *book = listen("w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK", inbox);
    ASSERT_EQ(mv_lsn_open(book, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    ASSERT_EQ(mv_lsn_close(book), MV_ERR_OK);

    // Some orders change, most stay as they were.
    steps(10);
    ASSERT_EQ(market_->refreshBook(), W6ERR_OK);
    // A plain snapshot listener supplies the expected number of records. In this mode the stream
    // closes by itself after the snapshot, so the test waits for the close message without asking
    // for it.
    Inbox plain;
    mv_listener_t *snapshot = listen("w6repl://DEMO_ORDBOOK", plain);
    ASSERT_EQ(mv_lsn_open(snapshot, "mode=snapshot"), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return plain.saw(MV_MSG_CLOSE); }));
    size_t whole = plain.revisions("orders").size();
    ASSERT_GT(whole, 0u);

    // The first opening's online message is still in the inbox; left there, it would satisfy the
    // next wait at once, and the old orders would be counted again.
    inbox.got.clear();
    ASSERT_EQ(mv_lsn_open(book, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    // An equal count shows that the second opening delivered unchanged orders too, not just those
    // touched since the first.
    EXPECT_EQ(inbox.revisions("orders").size(), whole);
    ASSERT_EQ(mv_lsn_close(book), MV_ERR_OK);
}

// A clearing of the snapshot leaves no live order below its revision, and
// its notice reaches the client in the snapshot phase, before the log.
TEST_F(OrderBookTest, TheSnapshotsClearedNoticeReachesTheClientBeforeTheLog)
{
    steps(80);
    ASSERT_EQ(market_->refreshBook(), W6ERR_OK);
    ASSERT_EQ(market_->clearDeleted(), W6ERR_OK);
    steps(5);
    Inbox inbox;
    mv_listener_t *book = listen("w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK", inbox);
    ASSERT_EQ(mv_lsn_open(book, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    auto notice = std::find_if(inbox.got.begin(), inbox.got.end(),
                               [](const Received &r) { return r.type == MV_MSG_REPL_CLEARDELETED; });
    // Must stop the test here, because the lines below dereference the iterator.
    ASSERT_NE(notice, inbox.got.end()) << "no cleared notice of the snapshot";
    ASSERT_EQ(notice->data.size(), 16u);
    EXPECT_EQ(notice->u32(), 0u); // the snapshot's data table
    // The notice holds the table index in its first four bytes and the revision of the cut as
    // eight bytes from offset 8.
    int64_t cut = 0;
    std::memcpy(&cut, notice->data.data() + 8, sizeof cut);
    // Snapshot records are checked wherever they stand, even ahead of the notice. For log records
    // the distance from the notice must be positive: with the notice at position 12, a log record
    // at 30 gives 18 and passes, one at 5 gives -7 and fails.
    for (auto it = inbox.got.begin(); it != inbox.got.end(); ++it) {
        if (it->type != MV_MSG_REPLDATA)
            continue;
        if (it->name == "orders")
            EXPECT_GE(it->rev, cut) << "a live order was left below the cut";
        else
            EXPECT_GT(it - notice, 0) << "the log began before the snapshot's notice";
    }
    ASSERT_EQ(mv_lsn_close(book), MV_ERR_OK);
}

TEST_F(OrderBookTest, MissingBindFieldEndsInErrorAndOpenIsRefusedUntilClose)
{
    Inbox inbox;
    mv_listener_t *book =
        listen("w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK;snapshot.bind=info.nothing", inbox);
    // The open itself succeeds, since the missing field is noticed only later, in the probe's
    // callback while the connection is pumped.
    ASSERT_EQ(mv_lsn_open(book, nullptr), MV_ERR_OK);
    uint32_t state = 0;
    ASSERT_TRUE(pumpUntil([&] { return mv_lsn_getstate(book, &state) == MV_ERR_OK && state == MV_STATE_ERROR; }));
    EXPECT_TRUE(logged("ProbeSnapshotCallback: field offset not found."));
    EXPECT_TRUE(logged("ProbeSnapshotCallback: orderbook state changed to MV_STATE_ERROR."));
    EXPECT_EQ(mv_lsn_open(book, nullptr), MV_ERR_INCORRECTSTATE);
    EXPECT_FALSE(inbox.saw(MV_MSG_OPEN));
    ASSERT_EQ(mv_lsn_close(book), MV_ERR_OK);
    // Shows only that close lifts the refusal. The URL still names the missing field, and the test
    // ends without pumping this second opening.
    EXPECT_EQ(mv_lsn_open(book, nullptr), MV_ERR_OK);
}

// Returns the reason carried by the first close message. A missing close or a payload of the wrong
// size fails the test and gives 0.
uint32_t closeReason(const Inbox &inbox)
{
    for (const Received &r : inbox.got) {
        if (r.type != MV_MSG_CLOSE)
            continue;
        uint32_t reason = 0;
        EXPECT_EQ(r.data.size(), sizeof reason) << "a close without its reason";
        if (r.data.size() == sizeof reason)
            std::memcpy(&reason, r.data.data(), sizeof reason);
        return reason;
    }
    ADD_FAILURE() << "no MV_MSG_CLOSE";
    return 0;
}

// A side that fails to open closes the book with the side's reason; it
// used to leave the book "opening" for good.
TEST_F(OrderBookTest, ASideThatCannotOpenClosesTheBookWithItsReason)
{
    // Each side is missing once: first the snapshot, then the log.
    for (const char *url : {"w6ordbook://DEMO_ORDLOG;snapshot=NO_SUCH_BOOK", "w6ordbook://NO_SUCH_LOG;snapshot=DEMO_ORDBOOK"}) {
        SCOPED_TRACE(url);
        Inbox inbox;
        mv_listener_t *book = listen(url, inbox);
        ASSERT_EQ(mv_lsn_open(book, nullptr), MV_ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_CLOSE); }));
        EXPECT_EQ(closeReason(inbox), W6ERR_REPL_NO_STREAM);
        EXPECT_EQ(inbox.count(MV_MSG_CLOSE), 1u);
        EXPECT_FALSE(inbox.saw(MV_MSG_OPEN));
        uint32_t state = 0;
        ASSERT_EQ(mv_lsn_getstate(book, &state), MV_ERR_OK);
        EXPECT_EQ(state, MV_STATE_CLOSED);
        EXPECT_EQ(mv_lsn_open(book, nullptr), MV_ERR_OK) << "a closed book opens again";
        // The inbox was not emptied, so the second opening's close brings the count to two.
        ASSERT_TRUE(pumpUntil([&] { return inbox.count(MV_MSG_CLOSE) == 2; }));
    }
}

// The router dies under an online book: the client hears it within 5 s,
// with the reason, while the router is still down; once the router is back
// the book opens again and holds what the log describes.
TEST_F(OrderBookTest, ALostRouterClosesTheBookWithTheReasonAndTheBookOpensAgain)
{
    steps(40);
    ASSERT_EQ(market_->refreshBook(), W6ERR_OK);
    steps(20);
    Inbox inbox;
    mv_listener_t *book = listen("w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK", inbox);
    ASSERT_EQ(mv_lsn_open(book, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));

    server_.kill();
    // The explicit limit replaces pumpUntil's default of 20 s, which would let a late notice pass.
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_CLOSE); }, 5s)) << "the book was not told within 5 s";
    EXPECT_EQ(closeReason(inbox), W6ERR_REPL_LINK_LOST);
    uint32_t state = 0;
    ASSERT_EQ(mv_lsn_getstate(book, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_CLOSED);

    ASSERT_TRUE(server_.start()) << server_.logText();
    // The connection object is reused with the URL it was made with, so it is closed before it is
    // opened again. The book is already closed, and this must not give its client a second close
    // message.
    ASSERT_EQ(mv_conn_close(conn_), MV_ERR_OK);
    EXPECT_EQ(inbox.count(MV_MSG_CLOSE), 1u) << "closing the connection closed the closed book again";
    ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return connectionActive(); }, 30s));
    // Drops the first session's messages, so that the online wait and the join below see only the
    // reopened book.
    inbox.got.clear();
    ASSERT_EQ(mv_lsn_open(book, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }, 30s));
    int64_t lastRevision = 0;
    std::map<int64_t, int64_t> expected = bookFromLog(lastRevision);
    ASSERT_TRUE(pumpUntil([&] {
        std::vector<int64_t> log = inbox.revisions("orders_log");
        return log.empty() || log.back() >= lastRevision;
    }));
    const mv_scheme_desc_t *scheme = nullptr;
    ASSERT_EQ(mv_lsn_getscheme(book, &scheme), MV_ERR_OK);
    std::map<int64_t, int64_t> joined;
    for (const Received &r : inbox.got) {
        if (r.type != MV_MSG_REPLDATA)
            continue;
        if (r.name == "orders" && fieldValue(scheme, 0, r, "replAct") != 0)
            joined.erase(fieldValue(scheme, 0, r, "replID"));
        else if (r.name == "orders")
            joined[fieldValue(scheme, 0, r, "replID")] = fieldValue(scheme, 0, r, "qty");
        else
            applyLog(joined, scheme, r);
    }
    EXPECT_EQ(joined, expected);
}

} // namespace
} // namespace repl_test
