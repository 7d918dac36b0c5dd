// The table window's filter, sort and pause, driven as a user does: the
// filter bar, clicks on the column headers and the pause button, with
// records arriving between the timer ticks.
#include "guitest.h"
#include "run_until.h"
#include "shownrows.h"
#include "tablefixture.h"

#include "glintortable/filterbar.h"
#include "glintortable/tableform.h"
#include "glintortable/tablemodel.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>

using namespace glintor;
using namespace glintor::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr int kIsinColumn = 4, kQtyColumn = 5; // after the hidden marker column

// Drives one table window keyed by replID. Records go in through add() and reach the rows at the
// next Refresh(), which the tests call themselves in place of the timer.
class TableFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.Configure(layout(KeyKind::ById));
        table.resize(600, 400);
    }
    // The table is handed a plain pointer and a size, so the record's memory layout must agree
    // with the offsets in layout().
    void add(const TestRecord &r) { table.TakeRecord(feed, bytes(r), sizeof r, {}); }
    // The ids in the window's rows, as drawn.
    std::vector<int64_t> shown() const { return ShownIds(table); }
    // setText alone changes the line without applying it; the Return key puts the filter in force.
    void typeFilter(const QString &text)
    {
        QLineEdit *edit = table.FilterBar()->Edit();
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Aims at the middle of the section, since a press near an edge would start resizing the
    // column instead of sorting. The point is in viewport coordinates, so the table should be
    // shown and laid out first.
    void clickHeader(int column)
    {
        QHeaderView *header = table.LV()->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // Must stay ahead of the table: members are built in this order and destroyed in reverse, and
    // a widget needs the application for its whole life.
    AppFirst appFirst;
    TRecordFeed feed;
    TTableForm table;
};

} // namespace

TEST_F(TableFilterTest, FilterShowsMatchingRowsLiveAndCountsThemInTheCaption)
{
    for (int64_t id = 1; id <= 5; ++id)
        add(record(id, id % 2 ? "XS1" : "DE2", static_cast<int32_t>(id * 10)));
    table.Refresh();
    typeFilter("qty > 15 and isin ~ \"xs\"");
    // Quantities run from 10 to 50, so ids 2 to 5 pass the first condition, and the odd ones among
    // them carry "XS1". The lower-case "xs" matches because ~ ignores case.
    EXPECT_THAT(shown(), ElementsAre(3, 5));
    EXPECT_EQ(table.windowTitle(), "orders [2/5]");

    add(record(1, "XS1", 99)); // starts matching
    add(record(5, "XS1", 1));  // stops matching
    add(record(6, "DE2", 99)); // arrives hidden
    table.Refresh();
    EXPECT_THAT(shown(), ElementsAre(1, 3));
    EXPECT_EQ(table.windowTitle(), "orders [2/6]") << "the total follows hidden arrivals";
    // The last argument is replAct; a value other than zero marks the record as deleted.
    add(record(3, "XS1", 30, 0, 1)); // deleted
    table.Refresh();
    EXPECT_THAT(shown(), ElementsAre(1));

    typeFilter("");
    EXPECT_THAT(shown(), ElementsAre(1, 2, 4, 5, 6));
    EXPECT_EQ(table.windowTitle(), "orders [5]");
}

TEST_F(TableFilterTest, WrongExpressionIsShownAndKeepsTheFilterInForce)
{
    for (int64_t id = 1; id <= 3; ++id)
        add(record(id, "A", static_cast<int32_t>(id)));
    table.Refresh();
    typeFilter("qty >= 2");
    typeFilter("qty >= 2 and isn = \"A\"");
    QLabel *message = table.FilterBar()->Message();
    // The table is not shown in this test, so isVisible() would be false in any case. isVisibleTo
    // asks whether the label would appear if the table did.
    EXPECT_TRUE(message->isVisibleTo(&table));
    EXPECT_EQ(message->text(), "unknown column 'isn'");
    // Counted from 0, "qty >= 2 and " takes positions 0 to 12, so the unknown name begins at 13.
    EXPECT_EQ(table.FilterBar()->Edit()->cursorPosition(), 13) << "the cursor goes to the mistake";
    // The filter "qty >= 2" still applies: a wrong line does not clear the view.
    EXPECT_THAT(shown(), ElementsAre(2, 3));
    typeFilter("qty = 3");
    EXPECT_FALSE(message->isVisibleTo(&table));
    EXPECT_THAT(shown(), ElementsAre(3));
}

TEST_F(TableFilterTest, HeaderClicksSortUpDownAndBackStableUnderUpdates)
{
    const std::pair<int64_t, int32_t> rows[] = {{1, 30}, {2, 10}, {3, 20}, {4, 10}};
    for (const auto &[id, qty] : rows)
        add(record(id, "A", qty));
    table.Refresh();
    // The header needs a real layout before clicks can be aimed at its sections.
    table.show();
    QHeaderView *header = table.LV()->horizontalHeader();

    clickHeader(kQtyColumn);
    EXPECT_THAT(shown(), ElementsAre(2, 4, 3, 1)) << "equal quantities in key order";
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), kQtyColumn);
    table.LV()->selectRow(2); // record 3
    EXPECT_EQ(table.LV()->selectionModel()->selectedRows().size(), 1) << "a header click selected nothing";

    add(record(3, "A", 5));  // moves to the top
    add(record(5, "A", 10)); // a new tie goes by its key
    table.Refresh();
    // Record 3 now has 5; records 2, 4 and 5 tie at 10 and keep key order; record 1 has 30. The
    // selected record moved from row 2 to row 0.
    EXPECT_THAT(shown(), ElementsAre(3, 2, 4, 5, 1));
    EXPECT_EQ(table.SelectedRow(), 0) << "the selection followed its record";

    clickHeader(kQtyColumn);
    // Only the quantities are reversed. Within the tie at 10 the ids still rise: 2, 4, 5.
    EXPECT_THAT(shown(), ElementsAre(1, 2, 4, 5, 3)) << "descending; ties still in key order";
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    typeFilter("qty < 20");
    EXPECT_THAT(shown(), ElementsAre(2, 4, 5, 3)) << "filter and sort together";
    add(record(4, "A", 19));
    table.Refresh();
    // At 19 record 4 still passes the filter but leaves the tie, so it moves ahead of 2 and 5.
    EXPECT_THAT(shown(), ElementsAre(4, 2, 5, 3));

    // The third click on the same column ends the sorting; the filter stays, so record 1 is still
    // absent.
    clickHeader(kQtyColumn);
    EXPECT_THAT(shown(), ElementsAre(2, 3, 4, 5)) << "back to key order";
    EXPECT_FALSE(header->isSortIndicatorShown());
    clickHeader(kIsinColumn);
    EXPECT_EQ(header->sortIndicatorSection(), kIsinColumn) << "another column starts ascending";
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(TableFilterTest, CopyAndExportFollowTheView)
{
    add(record(1, "A", 2));
    add(record(2, "B", 1));
    add(record(3, "C", 3));
    table.Refresh();
    // SortBy counts the layout's fields, without the hidden marker column, so qty is 4 here and 5
    // in the view.
    table.SortBy(kQtyColumn - 1, TSortOrder::Descending);
    ASSERT_TRUE(table.ApplyFilter("qty < 3"));
    table.ClipCopy();
    // Record 3 is filtered out, and the rest follow the descending sort: quantity 2 before 1. The
    // marker column is not copied.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "replID\treplRev\treplAct\tisin\tqty\r\n1\t0\t0\tA\t2\r\n2\t0\t0\tB\t1\r\n");
    // Row 1 as drawn is record 2.
    table.LV()->selectRow(1);
    table.CopySelectedRows();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "replID\treplRev\treplAct\tisin\tqty\r\n2\t0\t0\tB\t1\r\n");
}

TEST_F(TableFilterTest, PauseHoldsTheViewAndCountsWhatWaits)
{
    add(record(1, "A", 1));
    add(record(2, "A", 2));
    table.Refresh();
    table.show();
    QToolButton *pause = table.FilterBar()->PauseButton();
    QLabel *badge = table.FilterBar()->WaitingBadge();
    EXPECT_FALSE(badge->isVisible());

    QTest::mouseClick(pause, Qt::LeftButton);
    ASSERT_TRUE(table.Paused());
    add(record(3, "A", 3));
    add(record(1, "A", 7));
    add(record(2, "A", 2, 0, 1));
    // Refresh would normally bring these in. During a pause it leaves the rows alone and updates
    // the badge, on which the new record, the change and the deletion count one each.
    table.Refresh();
    EXPECT_THAT(shown(), ElementsAre(1, 2));
    EXPECT_EQ(table.Model()->index(0, kQtyColumn).data().toString(), "1") << "nothing changes on screen";
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), "3 waiting");

    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_FALSE(table.Paused());
    // Ending the pause applies what waited at once, with no Refresh in between: record 3 came in,
    // record 2 was deleted and record 1 now has 7.
    EXPECT_THAT(shown(), ElementsAre(1, 3));
    EXPECT_EQ(table.Model()->index(0, kQtyColumn).data().toString(), "7");
    EXPECT_FALSE(badge->isVisible());
    EXPECT_EQ(table.WaitingCount(), 0u);
}

TEST_F(TableFilterTest, PausedTableTakesAClearAsTheStreamSendsIt)
{
    add(record(1, "A", 1, 5));
    table.Refresh();
    table.SetPaused(true);
    add(record(2, "A", 2, 9));
    // Revision 5 lies below 6, so record 1 goes, while record 2 with revision 9 stays. A clear has
    // to act on the records that came before it, hence the waiting one is put in first, even
    // during a pause.
    EXPECT_EQ(table.ClearDeleted(6), 1u) << "the waiting record went in first";
    table.Refresh();
    EXPECT_THAT(shown(), ElementsAre(2));
    add(record(3, "A", 3, 9));
    // Record 3 is still waiting at this point. The clear has to drop it too, or it would come back
    // when the pause ends.
    table.ClearRows();
    table.SetPaused(false);
    EXPECT_THAT(shown(), ElementsAre()) << "records of the old life are dropped";
}

TEST_F(TableFilterTest, LargeTableFiltersInStepsWhileRecordsKeepComing)
{
    for (int64_t id = 1; id <= 100; ++id)
        add(record(id, "A", static_cast<int32_t>(id)));
    table.Refresh();
    table.show();
    // With 100 rows and a step of 10 the build cannot finish in one go, which leaves time to send
    // records and clicks while it runs.
    table.SetBuildStep(10);
    ASSERT_TRUE(table.ApplyFilter("qty > 95"));
    EXPECT_TRUE(table.View().Building());
    EXPECT_THAT(table.FilterBar()->Message()->text().toStdString(), HasSubstr("Filtering"));
    EXPECT_THAT(shown().size(), 100u) << "the old rows stay until the new view is complete";
    add(record(200, "A", 500)); // these wait for the build
    add(record(99, "A", 0));
    clickHeader(kQtyColumn);     // sorts the coming view
    // Building goes on from the event loop, so the test has to let it run before the result can be
    // read.
    ASSERT_TRUE(RunUntil([&] { return !table.View().Building(); }, 5000));
    table.Refresh();
    EXPECT_FALSE(table.FilterBar()->Message()->isVisible());
    add(record(98, "A", 600));
    table.Refresh();
    // Record 99 fell to 0 and is hidden; 200 with 500 and 98 with 600 sort to the end. The total
    // is the first 100 plus the one new record.
    EXPECT_THAT(shown(), ElementsAre(96, 97, 100, 200, 98));
    EXPECT_EQ(table.windowTitle(), "orders [5/101]");
}

TEST_F(TableFilterTest, CompletionOffersTheColumnsForTheWordBeingTyped)
{
    table.show();
    QLineEdit *edit = table.FilterBar()->Edit();
    // Typed key by key, because a completer reacts to editing by the user and not to setText.
    QTest::keyClicks(edit, "qty > 1 and re");
    QCompleter *completer = table.FilterBar()->Completer();
    ASSERT_TRUE(completer->popup()->isVisible());
    QStringList offered;
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
        offered << completer->completionModel()->index(row, 0).data().toString();
    EXPECT_EQ(offered, QStringList({"replID", "replRev", "replAct"}));
    // Stands for picking an entry in the popup. Just the word being typed, "re", is replaced; the
    // text before it stays.
    emit completer->activated(QStringLiteral("replRev"));
    EXPECT_EQ(edit->text(), "qty > 1 and replRev");
}

TEST_F(TableFilterTest, FilterLineShowsWhileTypingWhetherItHoldsAndWhatIsInForce)
{
    using State = TFilterBar::TLineState;
    TFilterBar *bar = table.FilterBar();
    const struct {
        const char *text;
        State state;
        const char *tip;
    } cases[] = {
        {"", State::Empty, ""},
        {"qty > 5", State::Valid, ""},
        {"qty == 5", State::Invalid, "'==' is written '=' here"},
        {"qty > 5 && isin ~ \"x\"", State::Invalid, "'&&' is written 'and' here"},
        {"qtx > 5", State::Invalid, "unknown column 'qtx'"},
    };
    for (const auto &c : cases) {
        // No Return is pressed, so the state and the tip come from typing alone.
        bar->Edit()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(bar->LineState(), c.state) << c.text;
        EXPECT_THAT(bar->Edit()->toolTip().toStdString(), HasSubstr(c.tip)) << c.text;
    }

    typeFilter("qty > 5");
    EXPECT_TRUE(bar->InForce()->isHidden()) << "the line is the filter in force";
    // The line no longer matches the applied filter, so the label has to tell what is still in
    // force.
    bar->Edit()->setText("qty > ");
    EXPECT_FALSE(bar->InForce()->isHidden());
    EXPECT_EQ(bar->InForce()->toolTip(), "in force: qty > 5");

    // Recent filters: newest first, each once, at most ten.
    for (int n = 0; n < 12; ++n)
        typeFilter(QStringLiteral("qty > %1").arg(n % 11));
    // The loop types 0 to 10 and then 0 again, eleven different filters. By 10 the first 0 has
    // dropped off the list; typed again, it goes to the front, and 10 moves to second place.
    EXPECT_EQ(bar->Recent().size(), TFilterBar::kRecentFilters);
    EXPECT_EQ(bar->Recent().front(), "qty > 0");
    EXPECT_EQ(bar->Recent().count("qty > 0"), 1);
    bar->RecentMenu()->actions().at(1)->trigger();
    EXPECT_EQ(bar->Applied(), "qty > 10") << "a recent filter applies again";
}

TEST_F(TableFilterTest, FilterOnACellsValueNarrowsTheFilterInForce)
{
    add(record(1, "XS\"1", 10));
    add(record(2, "XS\"1", 20));
    add(record(3, "DE2", 10));
    table.Refresh();
    const QModelIndex isin = table.Model()->index(0, kIsinColumn), qty = table.Model()->index(0, kQtyColumn);
    EXPECT_EQ(table.ValueFilter(isin), "isin = \"XS\"\"1\"") << "a text quoted, its quotes doubled";
    EXPECT_EQ(table.ValueFilter(qty), "qty = 10") << "a number bare";
    ASSERT_TRUE(table.FilterOnValue(qty));
    EXPECT_THAT(shown(), ElementsAre(1, 3));
    // The index is taken anew because the first filter changed the rows: row 1 is now record 3.
    ASSERT_TRUE(table.FilterOnValue(table.Model()->index(1, kIsinColumn)));
    EXPECT_THAT(shown(), ElementsAre(3));
    // The earlier filter goes into parentheses, so that an "or" inside it would not be torn apart
    // by the added "and".
    EXPECT_EQ(table.FilterBar()->Applied(), "(qty = 10) and isin = \"DE2\"");
}

TEST_F(TableFilterTest, HeaderMenuHidesAndShowsColumnsAndTheSessionKeepsThem)
{
    QMenu *menu = table.HeaderMenu();
    // The hidden marker column has no entry, so entry 3 of the menu is column 4 of the view.
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(menu->actions().at(3)->text(), "isin");
    menu->actions().at(3)->trigger();
    EXPECT_TRUE(table.LV()->horizontalHeader()->isSectionHidden(kIsinColumn));

    TRecordFeed otherFeed;
    TTableForm other;
    other.Configure(layout(KeyKind::ById));
    other.RestoreColumns(table.ColumnState());
    EXPECT_TRUE(other.LV()->horizontalHeader()->isSectionHidden(kIsinColumn));

    // Unticks all entries but qty. isin is hidden already, so unticking it again changes nothing.
    for (int i = 0; i < 5; ++i)
        if (i != 4)
            table.HeaderMenu()->actions().at(i)->setChecked(false);
    // The menu is fetched again, since the tick and the enabled state to check are those after the
    // changes.
    menu = table.HeaderMenu();
    EXPECT_TRUE(menu->actions().at(4)->isChecked());
    EXPECT_FALSE(menu->actions().at(4)->isEnabled()) << "the last column shown stays";
}

TEST_F(TableFilterTest, CtrlFGoToRowAndFollow)
{
    table.show();
    // A widget gets the keyboard focus only in an active window, so without this the hasFocus()
    // check below could fail.
    QApplication::setActiveWindow(&table);
    table.LV()->setFocus();
    for (int64_t id = 1; id <= 200; ++id)
        add(record(id, "A", 1));
    table.Refresh();
    QTest::keyClick(table.LV(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(table.FilterBar()->Edit()->hasFocus());

    // GoToRow counts from 1 as a user does, while SelectedRow counts from 0: row 150 is index 149.
    EXPECT_TRUE(table.GoToRow(150));
    EXPECT_EQ(table.SelectedRow(), 149);
    int first = 0, last = 0;
    ASSERT_TRUE(table.VisibleRows(first, last));
    EXPECT_TRUE(first <= 149 && 149 <= last);
    EXPECT_FALSE(table.GoToRow(201));

    table.FilterBar()->FollowButton()->click();
    EXPECT_TRUE(table.Following());
    // Scrolls away from the end after following was switched on, so that it takes the next Refresh
    // to bring the new rows into view.
    table.LV()->scrollToTop();
    for (int64_t id = 201; id <= 220; ++id)
        add(record(id, "A", 1));
    table.Refresh();
    ASSERT_TRUE(table.VisibleRows(first, last));
    // 220 rows end at index 219.
    EXPECT_GE(last, 219) << "the newest row is in view";
}
