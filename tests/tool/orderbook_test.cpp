/*
 * Feeds hand-made binary records to an order book and checks the price ladders, the instrument
 * list and the issues it reports. Snapshot orders arrive as table 0 and log entries as table 2;
 * both update the same set of orders, from which the ladders are summed. The helpers write records
 * at the offsets that bookTables declares, and turn the book's state back into short texts for
 * comparison.
 */
#include "tablefixture.h"

#include "bookview/orderbook.h"

#include "codecs/fieldcodecs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace glintor;
using namespace glintor::testing;
using ::testing::ElementsAre;
using ::testing::Pair;
using Check = TOrderBook::TCheck;

namespace {

// The stream's tables as the demo's order book has them: the snapshot's
// orders, a table the book ignores, and the log.
std::vector<TTableLayout> bookTables()
{
    // Each field gives name, type, size and offset, and the last number is the record size. The
    // snapshot and log helpers write some fields at fixed offsets, so a change here must be made
    // there too.
    return {fieldsLayout("orders",
                  {{"replID", "i8", 8, 0}, {"replRev", "i8", 8, 8}, {"replAct", "i8", 8, 16}, {"isin", "c12", 13, 24},
                   {"side", "i1", 1, 40}, {"price", "d16.5", 16, 48}, {"qty", "i4", 4, 64}},
                  72),
            fieldsLayout("info", {{"replID", "i8", 8, 0}, {"logRev", "i8", 8, 8}}, 16),
            fieldsLayout("orders_log",
                  {{"replID", "i8", 8, 0}, {"replRev", "i8", 8, 8}, {"replAct", "i8", 8, 16}, {"orderId", "i8", 8, 24},
                   {"action", "u1", 1, 32}, {"isin", "c12", 13, 40}, {"side", "i1", 1, 56},
                   {"price", "d16.5", 16, 64}, {"qty", "i4", 4, 80}},
                  88)};
}

// The value itself is written into the log record's action byte, so the order of the names
// matters.
enum Action { kAdded, kChanged, kRemoved };

class OrderBookTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(book.Configure(tables)); }

    // An order of the snapshot; `removed` marks it gone.
    void snapshot(int64_t id, const char *isin, int side, double price, int qty, bool removed = false)
    {
        // Starts from zeros, so fields that are not written, such as the revision, read as 0.
        std::vector<uint8_t> r(72, 0);
        const int64_t act = removed ? 1 : 0;
        std::memcpy(r.data(), &id, 8);
        std::memcpy(r.data() + 16, &act, 8);
        fill(r, tables[0], isin, side, price, qty);
        book.Apply(0, r.data(), r.size(), {});
    }
    // A removal needs only revision and order id. The defaults then name instrument A whatever the
    // order belonged to, so the book has to find the order by its id.
    void log(int64_t revision, Action action, int64_t id, const char *isin = "A", int side = 1, double price = 0,
             int qty = 0)
    {
        std::vector<uint8_t> r(88, 0);
        std::memcpy(r.data() + 8, &revision, 8);
        std::memcpy(r.data() + 24, &id, 8);
        r[32] = static_cast<uint8_t>(action);
        fill(r, tables[2], isin, side, price, qty);
        book.Apply(2, r.data(), r.size(), {});
    }
    static void fill(std::vector<uint8_t> &r, const TTableLayout &layout, const char *isin, int side, double price,
                     int qty)
    {
        // Finds the place by field name, which lets one function fill both layouts although their
        // offsets differ. The four names used below exist in both; an unknown name would give
        // null.
        auto at = [&](const char *name) {
            for (const auto &f : layout.Fields)
                if (f.Name == name)
                    return r.data() + f.Offset;
            return static_cast<uint8_t *>(nullptr);
        };
        WriteChars("c12", isin, at("isin"));
        WriteInt("i1", at("side"), side);
        WriteDecimal("d16.5", at("price"), price);
        WriteInt("i4", at("qty"), qty);
    }
    // A ladder as (price, "bids/bidQty asks/askQty") pairs, lowest first.
    std::vector<std::pair<std::string, std::string>> ladder(const std::string &isin) const
    {
        // An instrument that is not in the book gives an empty list. Two bids of 5 and 3 at 100
        // read as "100.00" with "2/8 0/0".
        std::vector<std::pair<std::string, std::string>> out;
        const auto it = book.Ladders().find(isin);
        if (it == book.Ladders().end())
            return out;
        for (const auto &[price, l] : it->second)
            out.emplace_back(PriceText(price), std::to_string(l.BidOrders) + "/" + std::to_string(l.BidQty) + " " +
                                                   std::to_string(l.AskOrders) + "/" + std::to_string(l.AskQty));
        return out;
    }
    std::vector<Check> checks() const
    {
        std::vector<Check> out;
        for (const auto &issue : book.Issues())
            out.push_back(issue.Check);
        return out;
    }

    std::vector<TTableLayout> tables = bookTables();
    TOrderBook book;
};

} // namespace

TEST_F(OrderBookTest, SnapshotAndLogAggregateByInstrumentAndPriceLevel)
{
    EXPECT_EQ(book.SnapshotTable(), 0u);
    snapshot(1, "A", 1, 100.0, 5);
    snapshot(2, "A", 1, 100.0, 3);
    snapshot(3, "A", -1, 101.5, 4);
    snapshot(4, "B", -1, 50.25, 1);
    snapshot(5, "A", 1, 100.0, 9, true); // removed before this reader came
    EXPECT_THAT(ladder("A"), ElementsAre(Pair("100.00", "2/8 0/0"), Pair("101.50", "0/0 1/4")));
    EXPECT_THAT(ladder("B"), ElementsAre(Pair("50.25", "0/0 1/1")));

    // Order 2 leaves the level at 100.00 and order 1 is removed next, so that level disappears.
    log(10, kChanged, 2, "A", 1, 99.0, 1); // moves to another level
    log(11, kRemoved, 1);
    log(12, kAdded, 6, "C", 1, 7.0, 2);
    log(13, kRemoved, 4);
    EXPECT_THAT(ladder("A"), ElementsAre(Pair("99.00", "1/1 0/0"), Pair("101.50", "0/0 1/4")));
    EXPECT_TRUE(ladder("B").empty()) << "an instrument without orders leaves the book";
    EXPECT_THAT(ladder("C"), ElementsAre(Pair("7.00", "1/2 0/0")));
    // Orders 2, 3 and 6 are left.
    EXPECT_EQ(book.OrderCount(), 3u);
    EXPECT_TRUE(book.Issues().empty());
}

TEST_F(OrderBookTest, TheInstrumentsChangeOnlyWhenOneComesOrLeaves)
{
    // The steps build on each other and must stay in this order. Order 3 is B's only one, so
    // moving it to A makes B leave the list, while removing order 2 leaves A with others.
    struct Step {
        const char *what;
        std::function<void()> apply;
        bool listChanges;
    } steps[] = {
        {"a first order of A", [&] { snapshot(1, "A", 1, 100.0, 5); }, true},
        {"a second order of A", [&] { snapshot(2, "A", -1, 101.0, 5); }, false},
        {"a quantity changed", [&] { log(10, kChanged, 1, "A", 1, 100.0, 7); }, false},
        {"a price level emptied", [&] { log(11, kChanged, 1, "A", 1, 99.0, 7); }, false},
        {"an order of B", [&] { log(12, kAdded, 3, "B", 1, 5.0, 1); }, true},
        {"an order moved from B to A", [&] { log(13, kChanged, 3, "A", 1, 5.0, 1); }, true},
        {"one of A's orders removed", [&] { log(14, kRemoved, 2); }, false},
        {"a new life of the stream", [&] { book.Reset(); }, true},
    };
    for (const Step &step : steps) {
        // Only a difference counts, not by how much the version grew.
        const uint64_t before = book.InstrumentsVersion();
        step.apply();
        EXPECT_EQ(book.InstrumentsVersion() != before, step.listChanges) << step.what;
    }
}

TEST_F(OrderBookTest, ChecksReportCrossedBooksUnknownOrdersAndRevisionsGoingBack)
{
    snapshot(1, "A", 1, 100.0, 5);
    snapshot(2, "A", -1, 101.0, 5);
    // An ask equal to the best bid already counts as crossed. Removing order 3 alone is not
    // enough, since order 4 still asks 99; the book is uncrossed after both are gone, and only
    // then can a new crossing be reported.
    log(10, kAdded, 3, "A", -1, 100.0, 1); // the ask meets the bid: crossed
    log(11, kAdded, 4, "A", -1, 99.0, 1);  // still crossed: reported once
    EXPECT_THAT(book.Crossed(), ElementsAre("A"));
    log(12, kRemoved, 3);
    log(13, kRemoved, 4);
    EXPECT_TRUE(book.Crossed().empty());
    log(14, kChanged, 1, "A", 1, 101.0, 5); // crosses again
    log(15, kChanged, 77, "A", 1, 90.0, 1); // never in the book
    log(16, kRemoved, 78);
    // Revision 15 comes after 16. The order ids play no part in this check.
    log(15, kAdded, 9, "Z", 1, 1.0, 1);     // the log's revision goes back
    EXPECT_THAT(checks(), ElementsAre(Check::Crossed, Check::Crossed, Check::UnknownOrder, Check::UnknownOrder,
                                      Check::RevisionBack));
    EXPECT_EQ(book.Issues()[0].Text, "crossed book: A best bid 100.00 >= best ask 100.00");
    EXPECT_EQ(book.Issues()[3].Text, "order 78 removed in the log is not in the book");
    EXPECT_EQ(book.Issues()[4].Text, "revision going backwards in the log: 15 after 16");
    EXPECT_EQ(book.IssueCount(Check::Crossed), 2u);

    book.Reset();
    EXPECT_TRUE(book.Issues().empty());
    EXPECT_TRUE(book.Ladders().empty());
    // Revision 1 is far below the last one seen, so this passes only if Reset forgets the
    // revision. The layout is kept, as Configure is not called again.
    log(1, kAdded, 5, "A", 1, 1.0, 1);
    EXPECT_TRUE(book.Issues().empty()) << "a new life starts the revisions again";
}

TEST_F(OrderBookTest, AStreamWithoutBookFieldsIsNoBook)
{
    TOrderBook other;
    // The info table has no price, side or quantity. After the refusal the book must ignore
    // records instead of reading them by a layout it does not have.
    EXPECT_FALSE(other.Configure({tables[1]}));
    EXPECT_FALSE(other.SnapshotTable());
    std::vector<uint8_t> r(72, 1);
    other.Apply(0, r.data(), r.size(), {});
    EXPECT_EQ(other.OrderCount(), 0u);
    // A record shorter than its table is not read.
    book.Apply(0, r.data(), 40, {});
    EXPECT_EQ(book.OrderCount(), 0u);
}
