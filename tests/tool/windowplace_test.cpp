// Table windows that keep their place: the remembered sort applied to the
// rows, the selected row kept in sight by a new order, the window's size,
// place and panes brought back, fresh windows cascaded, and the row limit
// of a log.
#include "guitest.h"
#include "shownrows.h"
#include "tablefixture.h"

#include "glintormain/session.h"
#include "glintortable/filterbar.h"
#include "glintortable/tableform.h"
#include "glintortable/tablemodel.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>

#include <gmock/gmock.h>

using namespace glintor;
using namespace glintor::testing;
using ::testing::HasSubstr;

namespace {

// A field number, counted from 0. The model column is one higher, because column 0 holds the row
// marker.
constexpr int kQtyField = 4;

// A table window with its own feed. Declare it inside a test body, where the fixture's appFirst
// already exists.
struct Table {
    explicit Table(KeyKind key = KeyKind::ById) { form.Configure(layout(key)); }
    void add(const TestRecord &r) { form.TakeRecord(feed, bytes(r), sizeof r, {}); }
    std::vector<int64_t> shown() const { return ShownIds(form); }

    TRecordFeed feed;
    TTableForm form;
};

class WindowPlaceTest : public ::testing::Test {
protected:
    AppFirst appFirst;
};

} // namespace

TEST_F(WindowPlaceTest, RestoredSortOrdersTheRowsNotOnlyTheArrow)
{
    struct Case {
        TSortOrder order;
        std::vector<int64_t> rows;
    } cases[] = {
        {TSortOrder::Descending, {2, 3, 1}},
        {TSortOrder::Ascending, {1, 3, 2}},
        {TSortOrder::None, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        Table before;
        before.form.SortBy(kQtyField, c.order);
        // The state is saved from a window without rows and restored before any record comes, so
        // the order below can only come from the restored sort: quantities 10, 30 and 20 put id 2
        // first when descending and last when ascending.
        const QByteArray state = before.form.ColumnState();

        Table after;
        after.form.RestoreColumns(state);
        after.add(record(1, "A", 10));
        after.add(record(2, "B", 30));
        after.add(record(3, "C", 20));
        after.form.Refresh();
        EXPECT_EQ(after.shown(), c.rows) << static_cast<int>(c.order);
        EXPECT_EQ(after.form.View().Order(), c.order);
        QHeaderView *header = after.form.LV()->horizontalHeader();
        EXPECT_EQ(header->isSortIndicatorShown(), c.order != TSortOrder::None);
    }
}

TEST_F(WindowPlaceTest, ANewOrderKeepsTheSelectedRowInSight)
{
    Table t;
    t.form.resize(500, 300);
    t.form.show();
    for (int id = 1; id <= 300; ++id)
        t.add(record(id, "X", 1000 - id));
    t.form.Refresh();
    const QModelIndex chosen = t.form.Model()->index(20, 1);
    t.form.LV()->selectionModel()->setCurrentIndex(chosen,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    t.form.LV()->scrollTo(chosen, QAbstractItemView::PositionAtTop);

    // By qty the order turns round: id 21 goes from row 20 to row 279.
    t.form.CycleSort(kQtyField);
    const int row = t.form.LV()->currentIndex().row();
    EXPECT_EQ(t.form.Model()->index(row, 1).data().toString(), "21");
    int first = 0, last = 0;
    ASSERT_TRUE(t.form.VisibleRows(first, last));
    EXPECT_GE(row, first);
    EXPECT_LE(row, last);
}

TEST_F(WindowPlaceTest, WindowLayoutComesBack)
{
    QByteArray state;
    QRect placed;
    {
        // The first window is gone before the second is made, so the place and the open details
        // pane can only come from the saved bytes.
        Table t;
        t.form.setGeometry(130, 140, 720, 430);
        t.form.show();
        t.form.DetailsItem()->setChecked(true);
        placed = t.form.geometry();
        state = t.form.WindowLayout();
    }
    Table again;
    EXPECT_FALSE(again.form.Placed());
    ASSERT_TRUE(again.form.RestoreWindowLayout(state));
    again.form.show();
    EXPECT_EQ(again.form.geometry(), placed);
    EXPECT_TRUE(again.form.DetailsItem()->isChecked());

    Table other;
    // Bytes that aren't a layout are refused, and the window still counts as not placed.
    EXPECT_FALSE(other.form.RestoreWindowLayout(QByteArray("not a layout")));
    EXPECT_FALSE(other.form.Placed());
}

TEST_F(WindowPlaceTest, FreshWindowsCascadeAndTheRowsTakeTheHeight)
{
    Table first, second;
    first.form.show();
    second.form.show();
    EXPECT_NE(first.form.pos(), second.form.pos()) << "not stacked on one spot";
    // Larger than the old 501 by 240, and on the screen.
    EXPECT_GT(first.form.width(), 501);
    EXPECT_GT(first.form.height(), 300);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(first.form.geometry()));

    const int bar = first.form.FilterBar()->height();
    const int rows = first.form.LV()->height();
    // The 300 extra pixels should go to the rows; 250 leaves some room for the rest of the layout.
    // The events have to be processed first, or the old heights would be read.
    first.form.resize(first.form.width(), first.form.height() + 300);
    QApplication::processEvents();
    EXPECT_EQ(first.form.FilterBar()->height(), bar);
    EXPECT_GE(first.form.LV()->height(), rows + 250);
}

TEST_F(WindowPlaceTest, ALogKeepsItsNewestRowsUpToItsLimit)
{
    Table log(KeyKind::None);
    EXPECT_EQ(log.form.RowCap(), 1'000'000u) << "the default";
    // Five rows under a limit of 3 drop ids 1 and 2. The caption counts drops since the start, so
    // lowering the limit to 2 makes it 3.
    log.form.SetRowCap(3);
    for (int id = 1; id <= 5; ++id)
        log.add(record(id));
    log.form.Refresh();
    EXPECT_EQ(log.shown(), (std::vector<int64_t>{3, 4, 5}));
    EXPECT_THAT(log.form.windowTitle().toStdString(), HasSubstr("[3, 2 oldest dropped]"));

    log.form.SetRowCap(2);
    EXPECT_EQ(log.shown(), (std::vector<int64_t>{4, 5})) << "a lower limit drops at once";
    EXPECT_THAT(log.form.windowTitle().toStdString(), HasSubstr("[2, 3 oldest dropped]"));
    log.form.ListViewPopupPopup();
    EXPECT_TRUE(log.form.RowCapItem()->isEnabled());

    // The oldest row is the one that arrived first, wherever the sort puts it: id 6 pushes out id
    // 4.
    log.form.SortBy(kQtyField, TSortOrder::Ascending);
    log.add(record(6));
    log.form.Refresh();
    EXPECT_EQ(log.shown(), (std::vector<int64_t>{5, 6})) << "also under a sort";

    // Dropping rows here would lose records that are still current, so the limit isn't applied and
    // its menu item is disabled.
    Table keyed;
    keyed.form.SetRowCap(2);
    for (int id = 1; id <= 4; ++id)
        keyed.add(record(id));
    keyed.form.Refresh();
    EXPECT_EQ(keyed.shown().size(), 4u) << "a keyed table is bounded by its keys";
    keyed.form.ListViewPopupPopup();
    EXPECT_FALSE(keyed.form.RowCapItem()->isEnabled());
}

TEST_F(WindowPlaceTest, SessionFileKeepsWindowsInstrumentsAndLimits)
{
    WorkFolder folder;
    TSession session;
    // The values include raw control bytes, and the keys below contain '/', ';' and '=', which
    // have a meaning of their own in an ini file. They must come back unchanged, or a window
    // wouldn't find its entry.
    session.Windows["S.orders"] = QByteArray("\x01\x02 layout", 9);
    session.Statistics["w6repl://S"] = QByteArray("geometry");
    session.BookInstruments["w6ordbook://L;snapshot=B"] = "XS1234";
    session.RowCaps["S.log"] = 5000;
    ASSERT_TRUE(SaveSession(QStringLiteral("s.ini"), session));
    const TSession back = LoadSession(QStringLiteral("s.ini"));
    EXPECT_EQ(back.Windows, session.Windows);
    EXPECT_EQ(back.Statistics, session.Statistics);
    EXPECT_EQ(back.BookInstruments, session.BookInstruments);
    EXPECT_EQ(back.RowCaps, session.RowCaps);
}
