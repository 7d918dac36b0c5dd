/*
 * Checks a filtered and sorted view that follows a record list while rows are added, changed and
 * removed. Once a filter or sort is set, changes go to the list, and the view must show them
 * without a call of its own. The expected order is worked out separately by filtering and stably
 * sorting the list's rows. Rows that compare equal keep the list's own order, which is key order
 * or, without a key, arrival order.
 */
#include "tablefixture.h"

#include "glintortable/rowview.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace glintor;
using namespace glintor::testing;
using ::testing::ElementsAre;

namespace {

constexpr int kIsin = 3, kQty = 4;

std::optional<TRowFilter> filter(const TDataList &list, const char *text)
{
    return TRowFilter::Compile(text, list.Extractors(), list.DataSize());
}

std::vector<int64_t> shownIds(const TRowView &view)
{
    std::vector<int64_t> out;
    for (size_t i = 0; i < view.Count(); ++i) {
        int64_t id;
        std::memcpy(&id, view.Row(i), sizeof id);
        out.push_back(id);
    }
    return out;
}

// What the view must show, worked out from scratch: the passing rows in
// key order, stably sorted by the column.
std::vector<int64_t> expectedIds(const TDataList &list, const TRowFilter *f, int field, TSortOrder order)
{
    std::vector<const uint8_t *> rows;
    list.ForEachRow([&](const uint8_t *row) {
        if (!f || f->Matches(row))
            rows.push_back(row);
    });
    if (order != TSortOrder::None) {
        TPrimaryKey key;
        const TFieldExtractor &e = list.Extractors()[static_cast<size_t>(field)];
        key.AddField(e.FieldType, e.Size, e.Offset);
        // Null and undefined values first (last when descending).
        auto cmp = [&](const uint8_t *a, const uint8_t *b) {
            const bool va = list.Flags(a)[e.Index] == nfValue, vb = list.Flags(b)[e.Index] == nfValue;
            // Two nulls compare equal and so keep their key order; their stored bytes are not
            // compared.
            return va != vb ? (va ? 1 : -1) : va ? key.Compare(a, b) : 0;
        };
        // Descending turns the comparison round instead of reversing the result, because a
        // reversal would also reverse the ties.
        std::stable_sort(rows.begin(), rows.end(), [&](const uint8_t *a, const uint8_t *b) {
            return order == TSortOrder::Ascending ? cmp(a, b) < 0 : cmp(a, b) > 0;
        });
    }
    std::vector<int64_t> out;
    for (const uint8_t *row : rows) {
        int64_t id;
        std::memcpy(&id, row, sizeof id);
        out.push_back(id);
    }
    return out;
}

} // namespace

// Random inserts, updates that move rows in and out of the filter and
// across the sort order, and deletions, against a view worked out from
// scratch after every step.
TEST(RowView, FollowsLiveChangesUnderFilterAndSort)
{
    struct Case {
        const char *filter;
        int field;
        TSortOrder order;
    } cases[] = {
        {"qty > 20", -1, TSortOrder::None},
        {nullptr, kQty, TSortOrder::Ascending},
        {"qty > 20 and isin ~ \"b\"", kQty, TSortOrder::Descending},
        {"not qty = 50", kIsin, TSortOrder::Ascending}, // many ties: key order within them
    };
    const char *isins[] = {"A", "B", "ab", "C"};
    for (const Case &c : cases) {
        TDataList list;
        describe(list, KeyKind::ById);
        TRowView view(list);
        std::mt19937 random(11);
        // Ids 0 to 299 are there before the view gets its filter and sort, so it first has to
        // build itself from a filled list. The steps below draw ids up to 399 and so insert as
        // well as update.
        for (int64_t id = 0; id < 300; ++id)
            list.Put(bytes(record(id, isins[id % 4], static_cast<int32_t>(random() % 100))), sizeof(TestRecord), {});
        view.SetFilter(c.filter ? filter(list, c.filter) : std::nullopt);
        view.SetSort(c.field, c.order);
        ASSERT_TRUE(view.Active());
        for (int step = 0; step < 2000; ++step) {
            const auto id = static_cast<int64_t>(random() % 400);
            const int64_t act = random() % 8 == 0 ? 1 : 0; // some deletions
            const TestRecord r = record(id, isins[random() % 4], static_cast<int32_t>(random() % 100), 0, act);
            // Now and then a quantity goes null.
            static const std::vector<uint8_t> nullQty{0, 0, 0, 0, nfNull};
            list.Put(bytes(r), sizeof r, random() % 6 == 0 ? NullFlags(nullQty) : NullFlags());
            if (step % 50 == 0) {
                // The whole order is compared at every fiftieth step and once after the last. The
                // reference uses the view's own compiled filter, so this checks which rows are
                // shown and where, not the filter language.
                ASSERT_EQ(shownIds(view),
                          expectedIds(list, view.Filter() ? &*view.Filter() : nullptr, c.field, c.order))
                    << (c.filter ? c.filter : "") << " after step " << step;
            }
        }
        ASSERT_EQ(shownIds(view), expectedIds(list, view.Filter() ? &*view.Filter() : nullptr, c.field, c.order));
    }
}

TEST(RowView, ChangeTellsOnlyOfShownRows)
{
    TDataList list;
    describe(list, KeyKind::ById);
    TRowView view(list);
    list.Put(bytes(record(1, "A", 5)), sizeof(TestRecord), {});
    view.SetFilter(filter(list, "qty > 10"));
    // Reading the answer also resets it, so each check below covers only the changes made since
    // the one before.
    EXPECT_TRUE(view.TakeChanged()) << "a new filter redraws";
    list.Put(bytes(record(1, "A", 6)), sizeof(TestRecord), {});
    list.Put(bytes(record(2, "A", 7)), sizeof(TestRecord), {});
    EXPECT_FALSE(view.TakeChanged()) << "hidden rows changed and came";
    list.Put(bytes(record(1, "A", 60)), sizeof(TestRecord), {});
    EXPECT_TRUE(view.TakeChanged()) << "a row started to match";
    list.Put(bytes(record(1, "B", 61)), sizeof(TestRecord), {});
    EXPECT_TRUE(view.TakeChanged()) << "a shown row changed in place";
    EXPECT_THAT(shownIds(view), ElementsAre(1));
}

TEST(RowView, ManyRowsAtOnceAndBackToTheList)
{
    TDataList list;
    describe(list, KeyKind::ById);
    TRowView view(list);
    // Quantities fall from 9 to 4 as ids rise, so ascending quantity lists the ids backwards. The
    // revision equals the id, so the later clearing with 4 removes rows 1 to 3 and keeps row 4.
    for (int64_t id = 1; id <= 6; ++id)
        list.Put(bytes(record(id, "A", static_cast<int32_t>(10 - id), id)), sizeof(TestRecord), {});
    view.SetSort(kQty, TSortOrder::Ascending);
    EXPECT_THAT(shownIds(view), ElementsAre(6, 5, 4, 3, 2, 1));
    EXPECT_EQ(list.ClearDeleted(4), 3u);
    EXPECT_THAT(shownIds(view), ElementsAre(6, 5, 4)) << "rows cleared under the view are gone from it";
    list.Clear();
    EXPECT_EQ(view.Count(), 0u);
    // By quantity these two would come as 9, 8, which is also their arrival order, so 8, 9 can
    // only be key order.
    list.Put(bytes(record(9, "A", 1)), sizeof(TestRecord), {});
    list.Put(bytes(record(8, "A", 2)), sizeof(TestRecord), {});
    view.SetSort(kQty, TSortOrder::None);
    EXPECT_FALSE(view.Active());
    EXPECT_THAT(shownIds(view), ElementsAre(8, 9)) << "key order again";
}

TEST(RowView, ArrivalOrderListKeepsArrivalOrderAmongEquals)
{
    TDataList list;
    describe(list, KeyKind::None);
    TRowView view(list);
    view.SetSort(kIsin, TSortOrder::Descending);
    const std::pair<int64_t, const char *> arrivals[] = {{5, "A"}, {3, "B"}, {9, "A"}, {1, "B"}, {7, "A"}};
    for (const auto &[id, isin] : arrivals)
        list.Put(bytes(record(id, isin)), sizeof(TestRecord), {});
    // B comes before A, and each group keeps its arrival order: 3, 1 and then 5, 9, 7. Sorting
    // upwards and reversing would give 1, 3, 7, 9, 5.
    EXPECT_THAT(shownIds(view), ElementsAre(3, 1, 5, 9, 7));
}

TEST(RowView, BuildsInStepsAndFindsRowsByValue)
{
    TDataList list;
    describe(list, KeyKind::ById);
    TRowView view(list);
    for (int64_t id = 0; id < 1000; ++id)
        list.Put(bytes(record(id, "A", static_cast<int32_t>(id % 10))), sizeof(TestRecord), {});
    view.Begin(filter(list, "qty = 3"), kQty, TSortOrder::Descending);
    int steps = 0;
    double progress = 0;
    // The 1000 rows take four calls of 300; the first three return false and the fourth finishes,
    // hence three counted steps.
    while (!view.Step(300)) {
        EXPECT_GT(view.Progress(), progress);
        progress = view.Progress();
        EXPECT_FALSE(view.Active()) << "the old view stays until the new one is complete";
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(view.Building());
    ASSERT_EQ(view.Count(), 100u);
    // Probes are row blocks: the data and a value flag per field.
    auto block = [](const TestRecord &r) {
        std::vector<uint8_t> out(bytes(r), bytes(r) + sizeof r);
        out.resize(sizeof r + 5, nfValue);
        return out;
    };
    bool found = false;
    // The matching ids are 3, 13, 23 and so on, all with equal quantities and so in key order,
    // which puts 503 at (503 - 3) / 10 = 50.
    EXPECT_EQ(view.Find(block(record(503, "A", 3)).data(), found), 50u);
    EXPECT_TRUE(found);
    view.Find(block(record(504, "A", 4)).data(), found);
    EXPECT_FALSE(found);
}
