// A table window following changes: changed cells highlighted for a moment,
// and the detail pane with the selected row's fields and versions.
#include "guitest.h"
#include "tablefixture.h"

#include "glintortable/tableform.h"
#include "glintortable/tablemodel.h"
#include "rowhistory/rowdetailpane.h"

#include <QAction>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>

using namespace glintor;
using namespace glintor::testing;

namespace {

// The tests put records in through add(), call table.Refresh() themselves and then read the model
// or the detail pane, so they need not wait for the window to refresh on its own.
class ChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.Configure(layout(KeyKind::ById));
        table.show();
    }
    void add(const TestRecord &r) { table.TakeRecord(feed, bytes(r), sizeof r, {}); }
    // The model answers with an invalid QVariant for a cell without a background, so any
    // background counts as a highlight.
    bool highlighted(int row, int column) const
    {
        return table.Model()->data(table.Model()->index(row, column), Qt::BackgroundRole).isValid();
    }
    static std::vector<std::string> column(const QTableWidget *widget, int c)
    {
        std::vector<std::string> out;
        for (int r = 0; r < widget->rowCount(); ++r)
            out.push_back(widget->item(r, c)->text().toStdString());
        return out;
    }

    // Members are built in this order and destroyed in reverse: the table window comes last, so
    // appFirst and feed exist before it and outlast it.
    AppFirst appFirst;
    TRecordFeed feed;
    TTableForm table;
};

// Model columns: the marker, then the fixture's fields.
enum { cId = 1, cRev, cAct, cIsin, cQty };

} // namespace

TEST_F(ChangesTest, AChangedCellIsHighlightedUntilItsMomentRunsOut)
{
    add(record(1, "XS1", 5, 1));
    add(record(2, "XS2", 5, 2));
    table.Refresh();
    QTest::qWait(20);
    add(record(1, "XS1", 7, 3));
    table.Refresh();
    // The second version of record 1 changes qty from 5 to 7 and replRev from 1 to 3, so these two
    // cells light up and isin does not.
    EXPECT_TRUE(highlighted(0, cQty));
    EXPECT_TRUE(highlighted(0, cRev));
    EXPECT_FALSE(highlighted(0, cIsin)) << "an unchanged field of the updated row";
    EXPECT_FALSE(highlighted(0, 0)) << "the marker column";

    std::vector<int> redrawn;
    QObject::connect(table.Model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &a, const QModelIndex &b) {
                         // One signal can cover a range of rows, so each row in the range is
                         // noted.
                         for (int row = a.row(); row <= b.row(); ++row)
                             redrawn.push_back(row);
                     });
    // The extra 100 ms puts the refresh past the end of the highlight. No record is added in
    // between, so the redraw of row 0 is not caused by new data.
    QTest::qWait(static_cast<int>(TTableForm::kHighlightTime.count()) + 100);
    table.Refresh();
    EXPECT_FALSE(highlighted(0, cQty));
    EXPECT_THAT(redrawn, ::testing::Contains(0)) << "the faded row is drawn again without its highlight";
}

TEST_F(ChangesTest, DetailPaneShowsTheSelectedRowAndFollowsItsNewVersions)
{
    add(record(1, "XS1", 5, 10));
    add(record(2, "XS2", 9, 11));
    table.Refresh();
    EXPECT_FALSE(table.DetailPane()->isVisible());
    table.DetailsItem()->setChecked(true);
    EXPECT_TRUE(table.DetailPane()->isVisible());
    EXPECT_EQ(table.DetailPane()->Title()->text(), "No row selected");

    table.LV()->selectRow(0);
    EXPECT_THAT(column(table.DetailPane()->Fields(), 1), ::testing::ElementsAre("1", "10", "0", "XS1", "5"));
    add(record(1, "XS1", 7, 12));
    // This record is not the selected one: its version must stay out of the list checked next, yet
    // appear once its own row is selected.
    add(record(2, "XS2", 1, 13));
    table.Refresh();
    const QTableWidget *versions = table.DetailPane()->Versions();
    EXPECT_THAT(column(versions, 1), ::testing::ElementsAre("12", "10"));
    // Versions are listed newest first, and a later one names only the fields that differ from the
    // version before: the revision, and qty going from 5 to 7.
    EXPECT_THAT(column(versions, 2)[0], "replRev=12, qty=7");
    EXPECT_THAT(column(versions, 2)[1], ::testing::StartsWith("first seen: replID=1, replRev=10"));
    EXPECT_THAT(column(table.DetailPane()->Fields(), 1), ::testing::ElementsAre("1", "12", "0", "XS1", "7"));

    table.LV()->selectRow(1);
    EXPECT_THAT(column(versions, 1), ::testing::ElementsAre("13", "11"));
    // The last argument marks a deletion, which leaves record 1 as the only row, now to be found
    // with its history intact.
    add(record(2, "", 0, 14, 1));
    table.Refresh();
    EXPECT_EQ(table.Records().Count(), 1u);
    table.LV()->selectRow(0);
    EXPECT_THAT(column(versions, 1), ::testing::ElementsAre("12", "10"));
}

// The pane and the highlight follow the window's rows, which under a sort
// are not the record list's positions; versions that came while the view
// was paused reach the history when it resumes.
TEST_F(ChangesTest, SortedAndPausedRowsKeepTheirDetailsAndVersions)
{
    add(record(1, "XS1", 5, 10));
    add(record(2, "XS2", 9, 11));
    // SortBy counts the record's fields from 0 without the marker column, so qty is 5 - 1 = 4.
    table.SortBy(cQty - 1, TSortOrder::Descending);
    table.Refresh();
    table.DetailsItem()->setChecked(true);
    table.LV()->selectRow(0);
    EXPECT_THAT(column(table.DetailPane()->Fields(), 1), ::testing::ElementsAre("2", "11", "0", "XS2", "9"))
        << "the first shown row is the largest qty, not the list's first";

    table.SetPaused(true);
    add(record(2, "XS2", 8, 12));
    add(record(1, "XS1", 4, 13));
    table.Refresh();
    EXPECT_THAT(column(table.DetailPane()->Versions(), 1), ::testing::ElementsAre("11"));
    table.SetPaused(false);
    table.Refresh();
    table.LV()->selectRow(0);
    // Record 2 still sorts first, with qty 8 against 4. Revision 13 also came during the pause but
    // belongs to record 1, so it must not be listed here.
    EXPECT_THAT(column(table.DetailPane()->Versions(), 1), ::testing::ElementsAre("12", "11"));
    EXPECT_TRUE(highlighted(0, cQty)) << "the resumed change is highlighted on its shown row";
    EXPECT_FALSE(highlighted(1, cIsin));
}
