/*
 * Checks a history of row versions that is held in a ring of limited size. Table feeds one record
 * list and one history with the same records in the same order, and looks versions up with a
 * record that has only its key filled in. The tests tell versions apart by revision number and
 * pass in the times themselves, so no result depends on the clock. The last test compares the ring
 * with a simple model under random updates.
 */
#include "tablefixture.h"

#include "rowhistory/rowhistory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <random>

using namespace glintor;
using namespace glintor::testing;
using ::testing::ElementsAre;
using Clock = TRowHistory::Clock;

namespace {

// Fields of the fixture's layout by position.
enum : uint32_t { fId, fRev, fAct, fIsin, fQty };

Clock::time_point at(int seconds)
{
    return Clock::time_point(std::chrono::seconds(1'700'000'000 + seconds));
}

// A record list with its history, fed the way a table window feeds both.
struct Table {
    explicit Table(size_t budget = TRowHistory::kDefaultBudget, KeyKind key = KeyKind::ById) : history(budget)
    {
        describe(list, key);
        history.Configure(layout(key));
    }
    void apply(const TestRecord &r, int second = 0)
    {
        // Put is evaluated as an argument, so the list already holds the update when Note runs.
        history.Note(list, list.Put(bytes(r), sizeof r, {}), bytes(r), sizeof r, at(second));
    }
    std::vector<TRowHistory::Version> versions(int64_t id) const
    {
        const TestRecord key = record(id);
        return history.Versions(bytes(key));
    }
    TDataList list;
    TRowHistory history;
};

std::vector<int64_t> revisions(const std::vector<TRowHistory::Version> &versions)
{
    std::vector<int64_t> out;
    for (const auto &version : versions)
        out.push_back(version.Revision.value_or(-1));
    return out;
}

} // namespace

TEST(RowHistory, KeepsEachRowsVersionsNewestFirstWithTheFieldsTheyChanged)
{
    Table table;
    table.apply(record(1, "XS1", 5, 10), 1);
    table.apply(record(2, "XS2", 9, 11), 2);
    table.apply(record(1, "XS1", 7, 12), 3);
    table.apply(record(1, "XS1", 7, 13), 4);
    table.apply(record(1, "", 0, 14, 1), 5);

    // Four of the five records belong to row 1. From revision 12 to 13 the quantity is 7 both
    // times, so only the revision field counts as changed.
    const auto versions = table.versions(1);
    ASSERT_EQ(versions.size(), 4u);
    EXPECT_THAT(revisions(versions), ElementsAre(14, 13, 12, 10));
    EXPECT_TRUE(versions[0].Deleted);
    EXPECT_THAT(versions[1].Changed, ElementsAre(fRev)) << "a repeated quantity is no change";
    EXPECT_THAT(versions[2].Changed, ElementsAre(fRev, fQty));
    EXPECT_EQ(versions[2].Time, at(3));
    EXPECT_TRUE(versions[3].First);
    EXPECT_FALSE(versions[2].First);
    int32_t qty = 0;
    std::memcpy(&qty, versions[2].Row + 36, sizeof qty);
    EXPECT_EQ(qty, 7) << "each version keeps the row as it stood then";
    EXPECT_THAT(revisions(table.versions(2)), ElementsAre(11));
    EXPECT_TRUE(table.versions(3).empty());
}

TEST(RowHistory, ADeletionOfARowNeverSeenAndATableWithoutKeyKeepNothing)
{
    Table keyed;
    keyed.apply(record(4, "", 0, 1, 1));
    EXPECT_EQ(keyed.history.Count(), 0u);

    Table unkeyed(TRowHistory::kDefaultBudget, KeyKind::None);
    // Without a key nothing ties the second record to the first, so neither is kept as a version.
    unkeyed.apply(record(1, "XS1", 5, 1));
    unkeyed.apply(record(1, "XS1", 6, 2));
    EXPECT_EQ(unkeyed.history.Count(), 0u);
}

TEST(RowHistory, TheRingStaysWithinItsBudgetDroppingTheOldestVersions)
{
    Table table(8 * 1024);
    const size_t capacity = table.history.Capacity();
    ASSERT_GT(capacity, 10u);
    // With fewer than 200 places, the 50 * 20 = 1000 updates below overfill the ring more than
    // five times.
    ASSERT_LT(capacity, 200u);
    // Many rows updated many times: far more versions than fit.
    for (int round = 0; round < 50; ++round)
        for (int64_t id = 1; id <= 20; ++id)
            table.apply(record(id, "XS", round, round * 100 + id), round);
    EXPECT_EQ(table.history.Count(), capacity);
    EXPECT_LE(table.history.Bytes(), table.history.Budget());
    // What is left is the newest versions: row 20's last revisions, back to
    // where the ring cut them.
    const auto versions = table.versions(20);
    ASSERT_FALSE(versions.empty());
    // The last round writes revision 49 * 100 + 20 = 4920 for row 20.
    EXPECT_EQ(versions.front().Revision, 4920);
    // Updates take the 20 rows in turn, so a full ring holds one version of a row per 20 places,
    // and at most one more for the uneven rest.
    EXPECT_LE(versions.size(), capacity / 20 + 1);
    EXPECT_FALSE(versions.back().First) << "its first version was dropped, not its newest";

    // A key whose versions all left the ring has no history.
    for (int64_t id = 100; id < 100 + static_cast<int64_t>(capacity); ++id)
        table.apply(record(id, "XS", 1, 9000 + id));
    // Each new id added one version, as many as the ring holds, so everything older was pushed
    // out.
    EXPECT_TRUE(table.versions(20).empty());
    EXPECT_LE(table.history.Bytes(), table.history.Budget());
}

TEST(RowHistory, ACellIsChangedSinceATimeOnlyWhenItsRowsNewestVersionChangedIt)
{
    Table table;
    table.apply(record(1, "XS1", 5, 1), 10);
    table.apply(record(1, "XS1", 6, 2), 20);
    table.apply(record(2, "XS2", 5, 3), 30);
    const TestRecord one = record(1), two = record(2), three = record(3);
    // The time limit is inclusive: row 1's quantity changed at second 20, which counts since 20
    // but not since 21. Its isin was set at second 10 and isn't among the newest version's
    // changes, so it is unchanged even since 0.
    const struct {
        const TestRecord *row;
        uint32_t field;
        int since;
        bool changed;
    } cases[] = {
        {&one, fQty, 20, true},   {&one, fQty, 21, false}, {&one, fIsin, 0, false},
        {&two, fIsin, 30, true},  {&three, fQty, 0, false}, {&one, 99, 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(table.history.ChangedSince(bytes(*c.row), c.field, at(c.since)), c.changed)
            << "row " << c.row->replID << " field " << c.field << " since " << c.since;
}

TEST(RowHistory, EveryKeyFindsExactlyItsVersionsLeftInTheRingUnderRandomUpdates)
{
    // A small ring and many keys: the index loses and regains keys all the
    // time, and its probe runs wrap around.
    Table table(6 * 1024);
    const size_t capacity = table.history.Capacity();
    std::mt19937 random(3);
    std::deque<std::pair<int64_t, int64_t>> kept; // (id, revision), oldest first
    for (int64_t revision = 1; revision <= 5000; ++revision) {
        const int64_t id = 1 + static_cast<int64_t>(random() % 97);
        table.apply(record(id, "XS", static_cast<int32_t>(revision), revision));
        kept.emplace_back(id, revision);
        // The model drops its oldest entry at the same count as the ring, which works because each
        // update here adds exactly one version.
        if (kept.size() > capacity)
            kept.pop_front();
        if (revision % 250 != 0)
            continue;
        for (int64_t key = 1; key <= 97; ++key) {
            std::vector<int64_t> expected;
            for (auto it = kept.rbegin(); it != kept.rend(); ++it)
                if (it->first == key)
                    expected.push_back(it->second);
            // Keys with no version left are compared with an empty list, which also shows that the
            // index has let go of them.
            ASSERT_EQ(revisions(table.versions(key)), expected) << "key " << key << " at revision " << revision;
        }
    }
}
