#include "tablefixture.h"

#include "glintortable/recordfeed.h"
#include "glintortable/waitingrecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace glintor;
using namespace glintor::testing;
using ::testing::ElementsAre;

namespace {

// An order book keyed by (isin, side, price): side is kept in replAct's
// place would make rows deletions, so the fixture's qty stands for the side
// and replID for the price level.
void describeBook(TDataList &list)
{
    TTableLayout book = layout(KeyKind::None);
    book.ActOffset = -1;
    book.Key = std::vector<TKeyField>{{"c10", 11, 24}, {"i4", 4, 36}, {"i8", 8, 0}};
    book.Hints = "ORDERBOOK";
    list.Configure(book);
}

std::optional<const uint8_t *> route(TRecordFeed &feed, TDataList &list, const TestRecord &r,
                            std::vector<uint8_t> nulls = {})
{
    const auto result = feed.Route(list, bytes(r), sizeof r, NullFlags(nulls));
    feed.EndRecord();
    return result;
}

} // namespace

TEST(RecordFeedOrderBook, NewGroupReplacesItsOldLevels)
{
    TDataList book;
    describeBook(book);
    TRecordFeed feed;
    // Two sides of instrument X, and instrument Y, in one snapshot.
    feed.BeginTransaction();
    for (auto [price, side, isin] : {std::tuple{100, 1, "X"}, {101, 1, "X"}, {99, 2, "X"}, {50, 1, "Y"}})
        route(feed, book, record(price, isin, side));
    ASSERT_EQ(book.Count(), 4u);

    // One transaction with three levels of X's side 1.
    feed.BeginTransaction();
    route(feed, book, record(102, "X", 1));
    route(feed, book, record(103, "X", 1));
    route(feed, book, record(104, "X", 1));
    EXPECT_THAT(ids(book), ElementsAre(102, 103, 104, 99, 50));
}

TEST(RecordFeedOrderBook, KeyOnlyRecordClearsTheGroupAndIsNotInserted)
{
    TDataList book;
    describeBook(book);
    TRecordFeed feed;
    feed.BeginTransaction();
    route(feed, book, record(100, "X", 1));
    route(feed, book, record(101, "X", 1));
    feed.BeginTransaction();
    // Only isin and side (qty) are present.
    EXPECT_FALSE(route(feed, book, record(0, "X", 1), {2, 2, 2, 0, 0}).has_value());
    EXPECT_EQ(book.Count(), 0u);
    EXPECT_EQ(book.Key().Limit, -1) << "limit must be lifted";
}

TEST(RecordFeedOrderBook, TableWithoutIndexKeepsOneRow)
{
    TDataList book;
    TTableLayout table = layout(KeyKind::None);
    table.ActOffset = -1;
    table.Hints = "ORDERBOOK";
    book.Configure(table);
    TRecordFeed feed;
    feed.BeginTransaction();
    route(feed, book, record(1, "A", 1));
    route(feed, book, record(2, "B", 2));
    route(feed, book, record(3, "C", 3));
    EXPECT_THAT(ids(book), ElementsAre(3));
}

TEST(RecordFeedClearOnUpdate, OnlyTheFirstRecordOfATransactionEmptiesTheTable)
{
    TDataList table;
    TTableLayout cleared = layout(KeyKind::ById);
    cleared.Hints = "CLEAR_ON_UPDATE";
    table.Configure(cleared);
    TRecordFeed feed;
    route(feed, table, record(1));
    route(feed, table, record(2));
    feed.BeginTransaction();
    route(feed, table, record(3));
    route(feed, table, record(4));
    EXPECT_THAT(ids(table), ElementsAre(3, 4));
}

TEST(RecordFeed, PlainTableJustApplies)
{
    TDataList table;
    describe(table, KeyKind::ById);
    TRecordFeed feed;
    feed.BeginTransaction();
    const auto two = route(feed, table, record(2));
    EXPECT_EQ(two, table.Item(0));
    feed.BeginTransaction();
    const auto one = route(feed, table, record(1));
    EXPECT_EQ(one, table.Item(0));
    EXPECT_EQ(two, table.Item(1)) << "a row keeps its place in memory";
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(route(feed, table, record(2, "", 0, 0, 1)), nullptr) << "a deletion leaves no row";
    EXPECT_FALSE(feed.Route(table, nullptr, 0, {}).has_value());
}

// Records held back while a view is paused go in later as the feed would
// have put them: each transaction's first record still empties a table that
// every transaction replaces, and an order book's groups still replace
// their levels.
TEST(WaitingRecords, ReleaseKeepsTransactionsAndGroups)
{
    TTableLayout replaced = layout(KeyKind::ById);
    replaced.Hints = "CLEAR_ON_UPDATE";
    TDataList table;
    table.Configure(replaced);
    TDataList book;
    describeBook(book);
    TWaitingRecords waitingTable, waitingBook;
    auto hold = [](TWaitingRecords &waiting, bool first, const TestRecord &r) {
        waiting.Hold(first, bytes(r), sizeof r, {});
    };
    hold(waitingTable, true, record(1));
    hold(waitingTable, false, record(2));
    hold(waitingTable, true, record(3));
    hold(waitingBook, true, record(100, "X", 1));
    hold(waitingBook, false, record(101, "X", 1));
    hold(waitingBook, true, record(102, "X", 1));
    EXPECT_EQ(waitingTable.Count(), 3u);
    waitingTable.Release(table);
    waitingBook.Release(book);
    EXPECT_THAT(ids(table), ElementsAre(3)) << "the second transaction replaced the first";
    EXPECT_THAT(ids(book), ElementsAre(102));
    EXPECT_EQ(waitingTable.Count(), 0u);
    EXPECT_EQ(waitingTable.Bytes(), 0u);
}
