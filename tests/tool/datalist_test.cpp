/*
 * Tests the table's row list: how records put into it become rows in key order, how null flags and
 * deletions are applied, and how rows are found, purged, shown as text and written out. A list
 * takes its key and fields from the layout it is given, so that comes before the first record.
 * Returned row pointers are compared as well as contents, because an update must keep the row
 * where it is. Key().Limit narrows comparison to the leading key fields for work on groups and has
 * to go back to -1 before full keys are used again. Long random runs are checked against plain
 * standard containers.
 */
#include "tablefixture.h"

#include "sortedlist/primarykey.h"
#include "glintortable/tablewriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace glintor;
using namespace glintor::testing;
using ::testing::ElementsAre;

namespace {

NullFlags flags(std::initializer_list<uint8_t> values)
{
    // Static, so the bytes outlive the call even if NullFlags merely refers to them. The next call
    // overwrites them, so a result has to be used before another is made.
    static std::vector<uint8_t> storage;
    storage.assign(values);
    return NullFlags(storage);
}

// The row as the record left it, or null.
const uint8_t *put(TDataList &list, const TestRecord &r, NullFlags nulls = {})
{
    return list.Put(bytes(r), sizeof r, nulls);
}

} // namespace

TEST(DataListPut, KeysArrivingOutOfOrderAreShownSorted)
{
    TDataList list;
    describe(list, KeyKind::ById);
    put(list, record(5));
    put(list, record(1));
    const uint8_t *three = put(list, record(3));
    // The list already stands as 1, 5, so 3 belongs between them at index 1, and the pointer
    // returned must be the row in that final place.
    EXPECT_EQ(three, list.Item(1));
    EXPECT_THAT(ids(list), ElementsAre(1, 3, 5));
    EXPECT_TRUE(list.TakeChanged());
}

TEST(DataListPut, DeletionOfMissingKeyChangesNothing)
{
    TDataList list;
    describe(list, KeyKind::ById);
    put(list, record(1));
    put(list, record(5));
    // Reading the mark also clears it, so the two puts above cannot be mistaken for a change made
    // below.
    list.TakeChanged();
    // The last argument of record() set to 1 makes this a deletion. It returns null here, where
    // the key is missing, and below, where a row is really removed.
    EXPECT_EQ(put(list, record(3, "", 0, 0, 1)), nullptr);
    EXPECT_THAT(ids(list), ElementsAre(1, 5));
    EXPECT_FALSE(list.TakeChanged());
    EXPECT_EQ(put(list, record(5, "", 0, 0, 1)), nullptr);
    EXPECT_THAT(ids(list), ElementsAre(1));
    EXPECT_TRUE(list.TakeChanged());
}

TEST(DataListPut, UpdateWithoutFlagsReplacesTheDataAndKeepsChangedClear)
{
    TDataList list;
    describe(list, KeyKind::ById);
    const uint8_t *row = put(list, record(7, "A", 10));
    list.TakeChanged();
    EXPECT_EQ(put(list, record(7, "B", 20)), row) << "the same row, changed in place";
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(qtyAt(list, 0), 20);
    // The mark tells of rows that Put adds or removes, not of new values in a row that stays.
    EXPECT_FALSE(list.TakeChanged());
}

TEST(DataListPut, UpdateWithFlagsTakesOnlyDefinedFields)
{
    TDataList list;
    describe(list, KeyKind::ById);
    put(list, record(7, "OLD", 10), flags({0, 0, 0, 0, 0}));
    // isin undefined (kept), qty null (copied and flagged).
    put(list, record(7, "NEW", 99), flags({0, 0, 0, 2, 1}));
    const uint8_t *row = list.Item(0);
    // The text starts at byte 24, after three 8-byte fields.
    EXPECT_STREQ(reinterpret_cast<const char *>(row + 24), "OLD");
    EXPECT_EQ(qtyAt(list, 0), 99);
    // The undefined field keeps its old flag along with its old bytes, so the incoming 2 is not
    // stored. For qty both the value 99 and the flag 1 are taken, and the flag decides what the
    // cell shows.
    EXPECT_THAT(std::vector<uint8_t>(list.Flags(row), list.Flags(row) + 5), ElementsAre(0, 0, 0, 0, 1));
    EXPECT_EQ(list.GetCellText(0, 4), "<null>");
}

TEST(DataListPut, UnkeyedTableAppendsAndDropsDeletions)
{
    TDataList list;
    describe(list, KeyKind::None);
    put(list, record(2));
    put(list, record(2));
    const uint8_t *one = put(list, record(1));
    EXPECT_EQ(one, list.Item(2));
    // With no key there is nothing to match a deletion against, so both rows with id 2 stay and
    // the record itself is not added.
    EXPECT_EQ(put(list, record(2, "", 0, 0, 1)), nullptr);
    EXPECT_THAT(ids(list), ElementsAre(2, 2, 1));
}

TEST(DataListPut, ShortRecordIsPaddedNotOverread)
{
    TDataList list;
    describe(list, KeyKind::ByIsinThenId);
    const TestRecord r = record(4, "XS", 5);
    // Only replID..isin arrive: the key's bytes are there, qty is not.
    list.Put(bytes(r), 35, {});
    ASSERT_EQ(list.Count(), 1u);
    // The field lies beyond the 35 bytes passed in, so it must read as 0 and not as the 5 that
    // follows in the caller's record.
    EXPECT_EQ(qtyAt(list, 0), 0);
    EXPECT_EQ(list.Put(nullptr, 40, {}), nullptr);
}

// One pair of key values and the sign that Compare(a, b) must give. The bytes stand at offset 0,
// where the test places its single key field.
struct CompareCase {
    const char *name;
    const char *type;
    std::vector<uint8_t> a, b;
    int sign;
    uint32_t size = 0; // the key field's size; the value's length when 0
};

class PrimaryKeyCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(PrimaryKeyCompare, Sign)
{
    const CompareCase &c = GetParam();
    TPrimaryKey key;
    // The width is taken from the case's bytes before they are padded, so the key field does not
    // grow to the 16 bytes of the buffers.
    key.AddField(c.type, c.size != 0 ? c.size : static_cast<uint32_t>(c.a.size()), 0);
    std::vector<uint8_t> a = c.a, b = c.b;
    // Some rows list just their leading bytes, such as {1} for an 8-byte integer. Zeros up to 16
    // keep a full-width read inside the buffer.
    a.resize(16, 0);
    b.resize(16, 0);
    const int result = key.Compare(a.data(), b.data());
    // Reduces the result to -1, 0 or 1, so Compare is free to return any magnitude.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    const int reverse = key.Compare(b.data(), a.data());
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << "not antisymmetric";
}

// The same bytes can order differently by type: 0xFF against 1 is -1 as i1, and so smaller, but
// 255 as u1, and so larger. The decimal pair is -0.50 against 0.01, so the sign must outweigh the
// digits. Types the key does not know compare equal and leave the order to other fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrimaryKeyCompare,
    ::testing::Values(
        CompareCase{"text", "c5", {'a', 'b', 0}, {'a', 'c', 0}, -1},
        CompareCase{"text_prefix", "C5", {'a', 0}, {'a', 'b', 0}, -1},
        CompareCase{"text_unsigned", "c2", {0xE4}, {'z'}, 1},
        CompareCase{"text_bytes_after_zero_ignored", "c4", {'a', 0, 'x'}, {'a', 0, 'y'}, 0},
        // Ten characters without a terminator compare on exactly those bytes.
        CompareCase{"text_full_width", "c10",
                    {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A'},
                    {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'B'}, 0, 10},
        CompareCase{"i1", "i1", {0xFF}, {1}, -1},
        CompareCase{"u1", "u1", {0xFF}, {1}, 1},
        // A wrapped difference would order these two the wrong way round.
        CompareCase{"i8_extremes", "i8", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
                    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
        CompareCase{"u8_top_bit", "u8", {0, 0, 0, 0, 0, 0, 0, 0x80}, {1}, 1},
        CompareCase{"decimal", "d5.2", {2, 5, 0x80, 0, 50}, {2, 5, 0, 0, 1}, -1},
        CompareCase{"time", "t", {0xE8, 0x07, 5, 17, 10}, {0xE8, 0x07, 5, 17, 9}, 1},
        CompareCase{"unknown_type_equal", "f", {1}, {2}, 0},
        CompareCase{"empty_type_equal", "", {1}, {2}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PrimaryKey, LimitComparesLeadingFieldsOnly)
{
    TDataList list;
    describe(list, KeyKind::ByIsinThenId);
    const TestRecord a = record(1, "X"), b = record(2, "X");
    EXPECT_LT(list.Key().Compare(bytes(a), bytes(b)), 0);
    // With isin alone compared, the ids 1 and 2 no longer tell the records apart.
    list.Key().Limit = 1;
    EXPECT_EQ(list.Key().Compare(bytes(a), bytes(b)), 0);
    // An index beyond the key's fields gives a field with an empty type instead of failing.
    EXPECT_EQ(list.Key().Field(5).FieldType, "");
}

TEST(DataListClearDeleted, DeletesRowsBelowTheRevision)
{
    TDataList list;
    describe(list, KeyKind::ById);
    for (int64_t id = 1; id <= 6; ++id)
        put(list, record(id, "", 0, 97 + id)); // revisions 98..103
    list.TakeChanged();
    // The bound itself is kept: of the revisions 98 to 103 just 98 and 99 go, which are ids 1 and
    // 2.
    EXPECT_EQ(list.ClearDeleted(100), 2u);
    EXPECT_THAT(ids(list), ElementsAre(3, 4, 5, 6));
    // Unlike a deletion through Put, this removal does not set the changed mark; the returned
    // count is what tells the caller.
    EXPECT_FALSE(list.TakeChanged());

    TDataList noRevision;
    // Passing false leaves the layout without a revision to compare, so the row stays although its
    // record carries revision 1.
    describe(noRevision, KeyKind::ById, false);
    put(noRevision, record(1, "", 0, 1));
    EXPECT_EQ(noRevision.ClearDeleted(100), 0u);
    EXPECT_EQ(noRevision.Count(), 1u);
}

TEST(DataListPurgeGroup, DeletesTheWholeGroupAndCountsPresentFields)
{
    TDataList list;
    describe(list, KeyKind::ByIsinThenId);
    for (const char *isin : {"A", "B", "B", "B", "C"})
        put(list, record(static_cast<int64_t>(list.Count()), isin));
    list.Key().Limit = 1;
    // Rows match on isin alone, so id 99 plays no part. The result counts fields, not rows: three
    // flags are 0, while the undefined and the null field are left out. That three rows go as well
    // is chance; the last call returns 5 with no row to remove.
    EXPECT_EQ(list.PurgeGroup(bytes(record(99, "B")), 40, flags({0, 2, 0, 0, 1})), 3u);
    list.Key().Limit = -1;
    EXPECT_THAT(ids(list), ElementsAre(0, 4));
    EXPECT_EQ(list.PurgeGroup(bytes(record(99, "Z")), 40, {}), 5u) << "no flags: every field";
}

TEST(DataListHints, OrderBookAndClearOnUpdate)
{
    TDataList list;
    // Configures the same list again on each call, so a hint surviving from the text before would
    // be noticed.
    auto hint = [&](const char *hints) {
        TTableLayout table = layout(KeyKind::ById);
        table.Hints = hints;
        list.Configure(table);
    };
    hint("request=1;orderbook;levels=a,b");
    EXPECT_TRUE(list.OrderBook());
    EXPECT_FALSE(list.ClearOnUpdate());
    hint("Clear_On_Update");
    EXPECT_FALSE(list.OrderBook());
    EXPECT_TRUE(list.ClearOnUpdate());
    // Names are matched whole and without regard to case, so the longer ORDERBOOKS must not pass
    // for orderbook.
    hint("ORDERBOOKS=1");
    EXPECT_FALSE(list.OrderBook());
}

TEST(DataListCells, FlagsAndValues)
{
    TDataList list;
    describe(list, KeyKind::ById);
    put(list, record(1, "XS01", -7), flags({0, 1, 2, 0, 9}));
    EXPECT_EQ(list.GetCellText(0, 0), "1");
    EXPECT_EQ(list.GetCellText(0, 1), "<null>");
    EXPECT_EQ(list.GetCellText(0, 2), "<undefined>");
    EXPECT_EQ(list.GetCellText(0, 3), "XS01");
    EXPECT_EQ(list.GetCellText(0, 4), "???");
    EXPECT_EQ(list.GetCellText(1, 0), "") << "row out of range";
}

TEST(WriteTable, RowsInOrderSeparatedUnquotedAndZeroEnded)
{
    TDataList list;
    describe(list, KeyKind::ById);
    put(list, record(2, "a,b", 5, 1));
    put(list, record(1, "x", -1, 2));
    std::ostringstream out;
    WriteTable(list, out, ',');
    // The length is spelled out because the text ends in a zero byte, which a plain literal would
    // lose: 12 bytes for the first row, 13 for the second and 1 for the end. The comma inside a,b
    // is written as it is, so that line seems to have a field more.
    EXPECT_EQ(out.str(), std::string("1,2,0,x,-1\r\n2,1,0,a,b,5\r\n\0", 26));

    TDataList empty;
    describe(empty, KeyKind::ById);
    std::ostringstream none;
    WriteTable(empty, none, '\t');
    EXPECT_EQ(none.str(), std::string(1, '\0'));
}

// The row storage against a reference model: random inserts and deletes at
// positions spread over the whole list, enough to split and drop blocks.
TEST(RowSequence, MatchesAVectorUnderRandomEdits)
{
    RowSequence rows;
    // The sequence holds pointers to these values. A deque does not move its elements when it
    // grows at the end, while a vector would leave the pointers dangling.
    std::deque<int> values;
    std::vector<int> model;
    // A fixed seed repeats the same edits on every run, so a failure at a given step can be
    // reproduced.
    std::mt19937 random(7);
    int next = 0;
    for (int step = 0; step < 20000; ++step) {
        // About two steps in three insert, so the list grows by roughly a third of the steps, to
        // some 6,700 rows. An empty list has to insert, as there is no position to erase.
        const bool insert = model.empty() || random() % 3 != 0;
        if (insert) {
            // One more than the size, so that inserting at the very end is tried too.
            const size_t at = random() % (model.size() + 1);
            rows.Insert(at, reinterpret_cast<uint8_t *>(&values.emplace_back(next)));
            model.insert(model.begin() + static_cast<long>(at), next++);
        } else {
            const size_t at = random() % model.size();
            rows.Erase(at);
            model.erase(model.begin() + static_cast<long>(at));
        }
        // Comparing all rows is slow, so it is done now and then and once more after the last
        // step.
        if (step % 997 == 0 || step == 19999) {
            ASSERT_EQ(rows.Size(), model.size());
            for (size_t i = 0; i < model.size(); ++i) {
                int value;
                std::memcpy(&value, rows.At(i), sizeof value);
                ASSERT_EQ(value, model[i]) << "at " << i << " after step " << step;
            }
        }
    }
    const size_t removed = rows.EraseIf([](const uint8_t *row) {
        int value;
        std::memcpy(&value, row, sizeof value);
        return value % 2 == 0;
    });
    std::erase_if(model, [](int v) { return v % 2 == 0; });
    EXPECT_EQ(rows.Size(), model.size());
    EXPECT_GT(removed, 0u);
    for (size_t i = 0; i < model.size(); i += 37) {
        int value;
        std::memcpy(&value, rows.At(i), sizeof value);
        ASSERT_EQ(value, model[i]);
    }
    // The position just past the last row is refused, not read.
    EXPECT_THROW(rows.At(model.size()), std::out_of_range);
}

// FindFirst and FindLast over many equal keys, across block boundaries.
TEST(SortedList, FindFirstAndLastBracketEqualKeys)
{
    TDataList list;
    describe(list, KeyKind::ByIsinThenId);
    for (int64_t id = 0; id < 3000; ++id)
        put(list, record(id, id < 1000 ? "A" : id < 2500 ? "B" : "C"));
    // Ids no longer count, so the 1500 rows of B, at 1000 to 2499, are one run of equal keys.
    list.Key().Limit = 1;
    size_t first = 0, last = 0;
    EXPECT_TRUE(list.FindFirst(bytes(record(0, "B")), first));
    EXPECT_TRUE(list.FindLast(bytes(record(0, "B")), last));
    EXPECT_EQ(first, 1000u);
    EXPECT_EQ(last, 2499u);
    // On a miss FindFirst still gives the place where the key would go: AA sorts after A and
    // before B, hence 1000. D sorts after everything and gives the row count, 3000.
    EXPECT_FALSE(list.FindFirst(bytes(record(0, "AA")), first));
    EXPECT_EQ(first, 1000u);
    EXPECT_FALSE(list.FindLast(bytes(record(0, "0")), last));
    // FindLast gives the position before that place. Nothing sorts below 0, so it wraps to the
    // largest size_t, and the result must be checked before the position is used.
    EXPECT_EQ(last, static_cast<size_t>(-1));
    EXPECT_FALSE(list.FindFirst(bytes(record(0, "D")), first));
    EXPECT_EQ(first, 3000u);
}

// The live path finds a row by its key's hash: keys the order calls equal
// must reach the same row, whatever bytes lie after a text's end.
TEST(DataListPut, KeysEqualUnderTheOrderReachTheSameRow)
{
    struct Case {
        const char *name;
        KeyKind key;
        TestRecord first, second;
    };
    TestRecord tail = record(7, "AB");
    // The text AB ends at index 2, so the bytes from index 3 on differ from the first record while
    // the key stays equal.
    std::memcpy(tail.isin + 3, "junk", 4);
    const Case cases[] = {
        {"same id", KeyKind::ById, record(7, "A", 1), record(7, "B", 2)},
        {"text with bytes after its end", KeyKind::ByIsinThenId, record(7, "AB", 1), tail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDataList list;
        describe(list, c.key);
        const uint8_t *row = list.Put(bytes(c.first), sizeof c.first, {});
        // Getting the same pointer back proves the second record updated the row; a hash taken
        // over the raw bytes would have added another.
        EXPECT_EQ(list.Put(bytes(c.second), sizeof c.second, {}), row);
        EXPECT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.Find(bytes(c.second)), row);
    }
}

// Inserts, updates and deletes in random order against a map of the
// expected rows: enough rows to grow the index and reuse freed rows, with
// whole groups purged and old revisions cleared on the way.
TEST(DataListPut, FollowsAMapUnderRandomInsertsUpdatesAndDeletes)
{
    TDataList list;
    describe(list, KeyKind::ByIsinThenId);
    // Each key's quantity and revision.
    std::map<std::pair<std::string, int64_t>, std::pair<int32_t, int64_t>> model;
    std::mt19937 random(11);
    const char *isins[] = {"A", "B", "C"};
    int64_t revision = 0;
    for (int step = 0; step < 30000; ++step) {
        const char *isin = isins[random() % 3];
        // Three isins with 3000 ids make 9000 keys, few enough for 30000 steps to hit many of them
        // again as updates and deletions.
        const int64_t id = random() % 3000;
        const auto qty = static_cast<int32_t>(random() % 1000);
        const bool deletion = random() % 4 == 0;
        // The revision rises with every step, so a higher one means a later write.
        const TestRecord r = record(id, isin, qty, ++revision, deletion ? 1 : 0);
        const uint8_t *row = list.Put(bytes(r), sizeof r, {});
        if (deletion) {
            model.erase({isin, id});
            ASSERT_EQ(row, nullptr);
        } else {
            model[{isin, id}] = {qty, revision};
            ASSERT_NE(row, nullptr);
            ASSERT_EQ(std::memcmp(row, &r, sizeof r), 0) << "the row returned is the record's";
        }
        if (step == 20000) {
            // Purging by isin needs the shortened key, and the puts that follow need the full one,
            // so the limit is set back at once.
            list.Key().Limit = 1;
            list.PurgeGroup(bytes(record(0, "B")), sizeof r, {});
            list.Key().Limit = -1;
            std::erase_if(model, [](const auto &entry) { return entry.first.first == "B"; });
        }
        if (step == 25000) {
            // At step 25000 the revision is 25001, so the bound is 23001 and rows last written
            // before that go. The model uses the same strict comparison.
            const int64_t bound = revision - 2000;
            list.ClearDeleted(bound);
            std::erase_if(model, [&](const auto &entry) { return entry.second.second < bound; });
        }
    }
    ASSERT_EQ(list.Count(), model.size());
    size_t at = 0;
    // The map sorts by isin and then id, the same order as the list's key, so `at` can walk the
    // list alongside it.
    for (const auto &[key, value] : model) {
        const TestRecord probe = record(key.second, key.first.c_str());
        const uint8_t *row = list.Find(bytes(probe));
        ASSERT_NE(row, nullptr) << key.first << " " << key.second;
        ASSERT_EQ(row, list.Item(at++)) << "key order";
        int32_t stored;
        std::memcpy(&stored, row + offsetof(TestRecord, qty), sizeof stored);
        ASSERT_EQ(stored, value.first);
    }
    list.Clear();
    // Clearing must empty the lookup by key too, or it would still lead to a row that is gone; the
    // put after it shows the list is usable again.
    EXPECT_EQ(list.Find(bytes(record(1, "A"))), nullptr);
    EXPECT_NE(list.Put(bytes(record(1, "A")), sizeof(TestRecord), {}), nullptr);
    EXPECT_EQ(list.Count(), 1u);
}

// Whether a changed row is one of those on screen, and where.
TEST(DataListPositionAmong, FindsOnlyRowsInTheRange)
{
    TDataList list;
    describe(list, KeyKind::ById);
    for (int64_t id = 0; id < 10; ++id)
        list.Put(bytes(record(id * 10)), sizeof(TestRecord), {});
    // Holds the same bytes as row 4 at another address, so it shows that rows are told apart by
    // address.
    const TestRecord copy = record(40);
    struct Case {
        const char *name;
        const uint8_t *row;
        size_t first, last, expected;
    };
    // The list has ten rows, and 10, its count, is the answer for a row not found in the range.
    // Row 4 within 2 to 6 gives 4, its position in the whole list and not in the range.
    const Case cases[] = {
        {"inside", list.Item(4), 2, 6, 4},
        {"first of the range", list.Item(2), 2, 6, 2},
        {"last clamped to the list", list.Item(9), 7, 40, 9},
        {"before the range", list.Item(1), 2, 6, 10},
        {"after the range", list.Item(7), 2, 6, 10},
        {"a copy is not the row", bytes(copy), 2, 6, 10},
        {"range beyond the list", list.Item(4), 10, 12, 10},
        {"no row", nullptr, 0, 9, 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(list.PositionAmong(c.row, c.first, c.last), c.expected) << c.name;
}
