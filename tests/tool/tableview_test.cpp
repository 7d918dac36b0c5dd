/*
 * Drives the table windows in two ways and checks what ends up on screen, in the log, on the
 * clipboard and in files. One group hands a stream listener hand-built messages: the open message
 * turns the scheme into tree nodes and tables, records then reach a table by its index, and
 * AfterStep is the tick that brings them into the view and its captions. The other feeds one table
 * window directly with TakeRecord and, where the view matters, calls Refresh. Either way the open
 * message or Configure must come before the first record, because it gives the table its layout.
 */
#include "guitest.h"
#include "tablefixture.h"

#include "glintormain/glintorform.h"
#include "glintormain/guilistener.h"
#include "glintormain/objectnode.h"
#include "glintortable/tableform.h"
#include "glintortable/tablemodel.h"
#include "glintortable/tablewriter.h"

#include <QAction>
#include <QClipboard>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>
#include <iterator>

using namespace glintor;
using namespace glintor::testing;
using ::testing::ElementsAre;

namespace {

// A hand-made scheme: "orders" keyed by its first index (isin, replID) with
// a revision field and hints, and "notes" without indexes.
struct SchemeFixture {
    // The descriptors link to each other by pointers into this object's own arrays, so it has to
    // stay where it was built: a copy would still point at the first object's fields and messages.
    SchemeFixture()
    {
        const char *names[] = {"replID", "replRev", "replAct", "isin", "qty"};
        const char *types[] = {"i8", "i8", "i8", "c10", "i4"};
        // isin takes 11 bytes from 24 to 34, one byte of padding follows, and qty starts at 36 and
        // ends the record at 40, the size given to "orders" below. deliverRecord sends the raw
        // bytes of a TestRecord, so its members have to lie at these offsets.
        const uint32_t sizes[] = {8, 8, 8, 11, 4}, offsets[] = {0, 8, 16, 24, 36};
        for (int i = 0; i < 5; ++i)
            fields[i] = {i < 4 ? &fields[i + 1] : nullptr, 0, names[i], i == 4 ? "Quantity" : nullptr, types[i],
                         sizes[i], offsets[i], nullptr, 0, 0};
        // The copied replID still links to fields[1], so its next must be redirected; otherwise
        // the list of "notes" would run on through the fields of "orders".
        notesFields[0] = fields[0];
        notesFields[0].next = &notesFields[1];
        notesFields[1] = fields[3];
        notesFields[1].next = nullptr;
        // The first index: isin descending, a field-less entry, replID.
        indexFields[0] = {&indexFields[1], &fields[3], 1};
        // This entry counts towards the index's three but names no field, so neither the tree nor
        // the key may take anything from it: the key ends up with two fields.
        indexFields[1] = {&indexFields[2], nullptr, 0};
        indexFields[2] = {nullptr, &fields[0], 0};
        indexes[0] = {&indexes[1], 3, &indexFields[0], "IDX_ISIN", nullptr, nullptr};
        indexes[1] = {nullptr, 0, nullptr, "IDX_EMPTY", nullptr, nullptr};
        // In the hints ';' parts the entries, '=' leads to the values and ',' parts those, while
        // '|' stays inside a value: levels gives "a" and "b|c". The 100 comes out as the node
        // MSGID=100.
        messages[0] = {&messages[1], 40, 5, fields, 100, "orders", nullptr, "request=1;ORDERBOOK;levels=a,b|c",
                       2, indexes, nullptr};
        // 35 is where isin ends, 24 + 11. The 0 in the place where "orders" has 100 means that no
        // MSGID node appears under this table.
        messages[1] = {nullptr, 35, 2, notesFields, 0, "notes", nullptr, nullptr, 0, nullptr, nullptr};
        scheme = {1, MV_FEATURE_BASE, 2, messages};
    }
    mv_field_desc_t fields[5];
    mv_field_desc_t notesFields[2];
    mv_indexfield_desc_t indexFields[3];
    mv_index_desc_t indexes[2];
    mv_message_desc_t messages[2];
    mv_scheme_desc_t scheme;
};

// A stream view whose scheme is the fixture's; no library object exists.
class SchemeListener : public TGuiListener {
public:
    SchemeListener(TGlintorForm *form, QTreeWidgetItem *node, const mv_scheme_desc_t *scheme)
        : TGuiListener(nullptr, form, form->ObjectTree(), node, "", "w6repl://TEST"), scheme_(scheme)
    {
    }
    const mv_scheme_desc_t *GetScheme() override { return scheme_; }
    // Not owned. It is public so that a case can set it to null before the open message and play a
    // router that gives no scheme.
    const mv_scheme_desc_t *scheme_;
};

// The texts of a node's subtree, one line per node, indented by depth.
void describeTree(QTreeWidgetItem *item, int depth, std::vector<std::string> &out)
{
    // The number in parentheses is the integer stored under Qt::UserRole, or 0 if the node has
    // none. A parent is written before its children, so the lines read like the fully unfolded
    // tree.
    out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + item->text(0).toStdString() + " (" +
                  std::to_string(item->data(0, Qt::UserRole).toInt()) + ")");
    for (int i = 0; i < item->childCount(); ++i)
        describeTree(item->child(i), depth + 1, out);
}

// Members are destroyed in reverse order, so the form goes before the scheme that its listener
// points at. node and listener are plain pointers to objects handed over in SetUp and must not be
// deleted here.
class StreamViewTest : public ::testing::Test {
protected:
    // The application object has to exist before the form, which is a widget, and the answers are
    // set before the form is given the prompt. Stopping the timer leaves the ticks to the tests'
    // own AfterStep calls, so that waiting in the event loop can't bring one in between.
    void SetUp() override
    {
        app();
        prompt.answers = {Answer("log=std")};
        form = std::make_unique<TGlintorForm>(prompt.Prompt());
        form->ProcessTimer()->stop();
        node = new TObjectNode("w6repl://TEST", 1);
        form->ObjectTree()->addTopLevelItem(node);
        auto view = std::make_unique<SchemeListener>(form.get(), node, &schemes.scheme);
        // Taken before the move, because view may no longer hold the listener afterwards.
        listener = view.get();
        node->SetObject(std::move(view));
    }
    // The message and its data live only for the length of this call. The const_cast is needed
    // because mv_msg_t holds a non-const pointer.
    void deliver(uint32_t type, const void *data = nullptr, size_t size = 0)
    {
        mv_msg_t message{type, size, const_cast<void *>(data)};
        listener->HandleMessage(message);
    }
    // nulls is a copy that lives until the call returns, and an empty one is passed as a null
    // pointer with count 0. The index isn't checked here, so a test can also send a record for a
    // table that doesn't exist.
    void deliverRecord(size_t index, const TestRecord &r, std::vector<uint8_t> nulls = {})
    {
        mv_msg_repldata_t record{};
        record.type = MV_MSG_REPLDATA;
        record.data_size = sizeof r;
        record.data = const_cast<TestRecord *>(&r);
        record.msg_index = index;
        record.num_nulls = static_cast<uint32_t>(nulls.size());
        record.nulls = nulls.empty() ? nullptr : nulls.data();
        const void *head = &record; // every record starts with the mv_msg_t head
        listener->HandleMessage(*static_cast<const mv_msg_t *>(head));
    }
    std::string lastLog() const
    {
        // The first 13 characters of a log line are cut off, so that the tests can compare the
        // rest exactly. An empty log gives an empty string; a line shorter than 13 characters
        // would make substr throw.
        const int n = form->LogList()->count();
        return n == 0 ? std::string() : form->LogList()->item(n - 1)->text().toStdString().substr(13);
    }

    WorkFolder folder;
    ScriptedPrompt prompt;
    SchemeFixture schemes;
    std::unique_ptr<TGlintorForm> form;
    TObjectNode *node = nullptr;
    SchemeListener *listener = nullptr;
};

} // namespace

TEST_F(StreamViewTest, OpenBuildsTablesAndDescriptionsFromTheScheme)
{
    deliver(MV_MSG_OPEN);
    EXPECT_EQ(lastLog(), "Listener: w6repl://TEST opened; getting scheme: OK");
    std::vector<std::string> tree;
    describeTree(node, 0, tree);
    // The numbers tell the kinds of node apart. Within an index, isin with its descending mark of
    // 1 gets 23 and replID with 0 gets 22. A field without a description keeps the space after its
    // type, hence the two spaces before "(9)".
    EXPECT_THAT(tree, ElementsAre("w6repl://TEST (1)", "  orders (2)", "    replID [i8]  (9)",
                                  "    replRev [i8]  (9)", "    replAct [i8]  (9)", "    isin [c10]  (9)",
                                  "    qty [i4] Quantity (9)", "    MSGID=100 (3)", "    HINTS (10)",
                                  "      request (10)", "        1 (10)", "      ORDERBOOK (10)",
                                  "      levels (10)", "        a (10)", "        b|c (10)", "    INDEXES (21)",
                                  "      IDX_ISIN (21)", "        isin (23)", "        replID (22)",
                                  "      IDX_EMPTY (21)", "  notes (2)", "    replID [i8]  (9)",
                                  "    isin [c10]  (9)"));
    EXPECT_TRUE(node->isExpanded());

    TTableForm *orders = listener->Table(0);
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->windowTitle(), "TEST.orders [0]") << "the stream's name leads the caption";
    EXPECT_FALSE(orders->isVisible());
    // The ORDERBOOK hint makes this table an order book; the tests that want plain rows set the
    // hints to null before opening. 16 is the offset of replAct in the fixture.
    EXPECT_TRUE(orders->Records().OrderBook());
    EXPECT_EQ(orders->Records().ActOffset(), 16);
    const TTableLayout layout = LayoutOf(schemes.messages[0]);
    ASSERT_TRUE(layout.Key.has_value());
    EXPECT_EQ(layout.Key->size(), 2u) << "the entry without a field adds no key field";
    ASSERT_TRUE(layout.Revision.has_value());
    EXPECT_EQ(layout.Revision->Offset, 8u);
    // Model columns are one ahead of the fields, since column 0 is the row marker: qty, field 4,
    // is column 5. A field's description serves as its heading, and its name stands in when there
    // is none.
    EXPECT_EQ(orders->Model()->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), "Quantity");
    EXPECT_EQ(orders->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "replID");
    EXPECT_EQ(orders->LV()->columnWidth(0), 0);
    EXPECT_EQ(orders->LV()->columnWidth(4), 70);
    EXPECT_FALSE(listener->Table(1)->Records().HasKey());
    // The scheme has two tables, so index 2 is the first one past the end and gives null, not a
    // failure.
    EXPECT_EQ(listener->Table(2), nullptr);
}

TEST_F(StreamViewTest, SchemeMissingGivesFailedAndAnEmptyNode)
{
    listener->scheme_ = nullptr;
    deliver(MV_MSG_OPEN);
    EXPECT_EQ(lastLog(), "Listener: w6repl://TEST opened; getting scheme: FAILED (the router gave no scheme: check the name)");
    EXPECT_EQ(node->childCount(), 0);
}

TEST_F(StreamViewTest, RecordsReachTheirTablesOncePerTick)
{
    // The scheme is read when the open message is handled, so a change to it has to come before
    // that.
    schemes.messages[0].hints = nullptr; // a plain keyed table
    deliver(MV_MSG_OPEN);
    TTableForm *orders = listener->Table(0);
    TTableForm *notes = listener->Table(1);
    // The record with id 5 comes first but must end up second. "A" stands before "B" although the
    // index marks isin as descending, so that mark doesn't turn the rows round.
    deliverRecord(0, record(5, "B"));
    deliverRecord(0, record(1, "A"));
    deliverRecord(1, record(2, "n"));
    deliverRecord(1, record(2, "n"));
    deliverRecord(7, record(9)); // no such table: dropped
    EXPECT_EQ(orders->Model()->ViewCount(), 0) << "counts move at the tick, not per record";
    listener->AfterStep();
    EXPECT_EQ(orders->Model()->ViewCount(), 2);
    EXPECT_EQ(orders->windowTitle(), "TEST.orders [2]");
    EXPECT_EQ(orders->Node()->text(0), "orders [2]");
    EXPECT_EQ(notes->Model()->ViewCount(), 2) << "a table without an index appends";
    EXPECT_EQ(orders->Model()->data(orders->Model()->index(0, 4), Qt::DisplayRole).toString(), "A");
    EXPECT_EQ(orders->Model()->data(orders->Model()->index(0, 1), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(orders->Model()->data(orders->Model()->index(0, 4), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignLeft | Qt::AlignVCenter));
}

TEST_F(StreamViewTest, ShownTableRedrawsOnlyTheChangedVisibleRows)
{
    schemes.messages[0].hints = nullptr;
    deliver(MV_MSG_OPEN);
    TTableForm *orders = listener->Table(0);
    for (int64_t id = 0; id < 200; ++id)
        deliverRecord(0, record(id, "A"));
    listener->AfterStep();
    orders->show();
    // Gives the event loop time to lay the window out, since which rows count as visible depends
    // on its size. The signal is connected after this, so that the first fill isn't recorded.
    QTest::qWait(20);
    std::vector<std::pair<int, int>> changes;
    QObject::connect(orders->Model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &a, const QModelIndex &b) { changes.emplace_back(a.row(), b.row()); });
    // Ids start at 0 and share one isin, so the row number equals the id. A record with a known
    // key replaces its row: rows 3 and 5 are reported as one range, 3 to 5, with the untouched row
    // 4 inside it, and row 190 causes no signal because it is out of sight.
    deliverRecord(0, record(3, "A", 7));   // on screen
    deliverRecord(0, record(5, "A", 7));   // on screen
    deliverRecord(0, record(190, "A", 7)); // below the view
    listener->AfterStep();
    EXPECT_THAT(changes, ElementsAre(std::pair{3, 5}));
    changes.clear();
    listener->AfterStep();
    EXPECT_TRUE(changes.empty()) << "the range is spent by one tick";
}

TEST_F(StreamViewTest, FocusOnTheLastRowFollowsNewRows)
{
    schemes.messages[0].hints = nullptr;
    deliver(MV_MSG_OPEN);
    TTableForm *orders = listener->Table(0);
    orders->show();
    deliverRecord(0, record(1, "A"));
    deliverRecord(0, record(2, "A"));
    listener->AfterStep();
    // The focus has to be on the last row before the new record comes: row 1 of two moves on to
    // row 2 of three. The marker in column 0 goes with it.
    orders->LV()->setCurrentIndex(orders->Model()->index(1, 1));
    deliverRecord(0, record(3, "A"));
    listener->AfterStep();
    EXPECT_EQ(orders->LV()->currentIndex().row(), 2);
    EXPECT_EQ(orders->SelectedRow(), 2);
    EXPECT_EQ(orders->Model()->data(orders->Model()->index(2, 0), Qt::DisplayRole).toString(), ">");
}

TEST_F(StreamViewTest, SelectionCurrentRowAndScrollStayOnTheirRecords)
{
    schemes.messages[0].hints = nullptr;
    deliver(MV_MSG_OPEN);
    TTableForm *orders = listener->Table(0);
    orders->show();
    for (int64_t id = 1000; id < 1200; ++id)
        deliverRecord(0, record(id, "A"));
    listener->AfterStep();
    QTest::qWait(20);
    QTableView *view = orders->LV();
    view->scrollTo(orders->Model()->index(50, 1), QAbstractItemView::PositionAtTop);
    view->selectRow(55);
    // Confirms the starting point: with record 1050 in the top line and 1055 selected, the steps
    // below can be checked by record id as well as by row.
    ASSERT_EQ(view->rowAt(0), 50);
    auto idAt = [&](int row) { return orders->Model()->data(orders->Model()->index(row, 1), Qt::DisplayRole).toString(); };
    ASSERT_EQ(idAt(55), "1055");

    // The steps build on each other, and a last argument of 1 deletes the record. 1055 starts at
    // row 55: five ids below it make 60, deleting 2 and 1010 makes 58, id 5000 goes in below and
    // changes nothing, and adding 6 while deleting 3 cancels out at 58.
    struct Step {
        const char *what;
        std::vector<TestRecord> records;
        int row; // where record 1055 stands afterwards
    } steps[] = {
        {"five rows inserted above", {record(1, "A"), record(2, "A"), record(3, "A"), record(4, "A"), record(5, "A")}, 60},
        {"two rows deleted above", {record(2, "A", 0, 0, 1), record(1010, "A", 0, 0, 1)}, 58},
        {"a row inserted below", {record(5000, "A")}, 58},
        {"inserted above and deleted above in one tick", {record(6, "A"), record(3, "A", 0, 0, 1)}, 58},
    };
    for (const Step &step : steps) {
        for (const TestRecord &r : step.records)
            deliverRecord(0, r);
        listener->AfterStep();
        EXPECT_EQ(idAt(view->currentIndex().row()), "1055") << step.what;
        EXPECT_EQ(view->currentIndex().row(), step.row) << step.what;
        EXPECT_EQ(orders->SelectedRow(), step.row) << step.what;
        EXPECT_EQ(idAt(view->rowAt(0)), "1050") << step.what << ": the top row shows the same record";
    }
}

TEST_F(StreamViewTest, StreamEventsAreLoggedAndApplied)
{
    schemes.messages[0].hints = nullptr;
    deliver(MV_MSG_OPEN);
    TTableForm *orders = listener->Table(0);
    // Ids 1 to 4 get revisions 99 to 102. Clearing at 101 removes those below it, 99 and 100, and
    // keeps 101 itself, so two rows are left.
    for (int64_t id = 1; id <= 4; ++id)
        deliverRecord(0, record(id, "A", 0, 98 + id)); // revisions 99..102
    deliverRecord(1, record(1, "n", 0, 1));
    listener->AfterStep();

    // The table index is in the first four bytes and the revision, lowest byte first, starts at
    // byte 8.
    const uint8_t clear[16] = {0, 0, 0, 0, 0, 0, 0, 0, 101, 0, 0, 0, 0, 0, 0, 0}; // table 0, revision 101
    deliver(MV_MSG_REPL_CLEARDELETED, clear, sizeof clear);
    EXPECT_EQ(lastLog(), "Listener: w6repl://TEST ClearDeleted: orders rev: 101; deleted 2 records");
    // The count is already right without an AfterStep: clearing shows at once, unlike new records.
    EXPECT_EQ(orders->Model()->ViewCount(), 2);
    // This table index is far beyond the scheme's two tables, so there is nothing to clear.
    const uint8_t ignored[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    deliver(MV_MSG_REPL_CLEARDELETED, ignored, sizeof ignored);
    const uint8_t notes[16] = {1, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0}; // no replRev there
    // Table 1 exists but has no revision field to compare with 100, so the event must not even add
    // a log line.
    const int lines = form->LogList()->count();
    deliver(MV_MSG_REPL_CLEARDELETED, notes, sizeof notes);
    EXPECT_EQ(form->LogList()->count(), lines);

    // A new life number empties every table, also "notes", which has neither key nor revision.
    const uint32_t life = 7;
    deliver(MV_MSG_REPL_LIFENUM, &life, sizeof life);
    EXPECT_EQ(lastLog(), "Listener: w6repl://TEST LifeNumber changed to: 7");
    EXPECT_EQ(orders->Model()->ViewCount(), 0);
    EXPECT_EQ(listener->Table(1)->Model()->ViewCount(), 0);

    const char state[] = "DEMO;rev.orders=102";
    // sizeof counts the closing zero byte too, which must not show up in the log line.
    deliver(MV_MSG_REPL_STATE, state, sizeof state);
    EXPECT_EQ(lastLog(), "Listener: w6repl://TEST; replstate=DEMO;rev.orders=102");
    deliver(MV_MSG_MQ_TIMEOUT);
    EXPECT_EQ(lastLog(), "Listener: w6repl://TEST; reply: TIMEOUT");
    deliver(MV_MSG_CLOSE);
    EXPECT_EQ(lastLog(), "Listener: w6repl://TEST closed.");
    deliver(MV_MSG_TN_COMMIT);
    EXPECT_EQ(lastLog(), "Listener: w6repl://TEST closed.") << "ignored";
}

TEST_F(StreamViewTest, ReopenWithTheSameSchemeKeepsTheWindowAndThrowsTheOldRowsAway)
{
    deliver(MV_MSG_OPEN);
    // A QPointer turns null when its object is deleted, so it can tell a window that was kept from
    // a new one that happens to get the same address.
    QPointer<TTableForm> old(listener->Table(0));
    deliverRecord(0, record(1, "A"));
    deliver(MV_MSG_OPEN);
    EXPECT_FALSE(old.isNull()) << "the user's window, with its sort and filter, stays";
    ASSERT_EQ(listener->Table(0), old.data());
    EXPECT_EQ(listener->Table(0)->Records().Count(), 0u) << "the snapshot loads again and replaces every row";
}

namespace {

class TableWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        table.Configure(layout(KeyKind::ById));
    }
    // Goes straight to the table, without listener or tick. The empty last argument means that no
    // field is null, and the view doesn't count on the row until Refresh.
    void add(const TestRecord &r) { table.TakeRecord(feed, bytes(r), sizeof r, {}); }
    static std::string read(const std::string &path)
    {
        // Binary mode keeps "\r\n" and the closing zero byte as they are in the file. A file that
        // can't be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Members are built in this order and before SetUp runs, so the application object has to come
    // from here: table is a widget and can't be built without one.
    AppFirst appFirst;
    WorkFolder folder;
    TRecordFeed feed;
    TTableForm table;
};

} // namespace

TEST_F(TableWindowTest, SavedCsvIsTheTableText)
{
    add(record(2, "a,b", 5, 1));
    add(record(1, "x", -1, 2));
    ASSERT_TRUE(table.SaveToFile("orders.csv"));
    // Rows come out by id, without a header and without quotes, so "a,b" reads like two columns.
    // The length is given because the text ends in a zero byte: 12 + 13 characters and the zero
    // make 26. An empty table still writes that one byte.
    EXPECT_EQ(read("orders.csv"), std::string("1,2,0,x,-1\r\n2,1,0,a,b,5\r\n\0", 26));

    TTableForm empty;
    empty.Configure(layout(KeyKind::ById));
    ASSERT_TRUE(empty.SaveToFile("empty.csv"));
    EXPECT_EQ(read("empty.csv"), std::string(1, '\0'));
}

TEST_F(TableWindowTest, UnwritableCsvShowsTheErrorAndKeepsTheOldFile)
{
    add(record(1, "x"));
    // A folder of the same name makes the write fail. The answer must be set up before SaveToFile,
    // which doesn't return until its message box is closed.
    std::filesystem::create_directory("folder.csv");
    std::string text, title;
    AnswerNextMessageBox(&text, QMessageBox::Ok, &title);
    EXPECT_FALSE(table.SaveToFile("folder.csv"));
    EXPECT_EQ(title, "Error");
    EXPECT_THAT(text, ::testing::StartsWith("Error writing to file: "));
    EXPECT_GT(text.size(), std::string("Error writing to file: ").size()) << "the reason is named";
    EXPECT_TRUE(std::filesystem::is_directory("folder.csv"));
}

TEST_F(TableWindowTest, ClipboardGetsAHeaderAndTheTableOrTheSelectedRows)
{
    // The old text shows that even an empty table replaces what the clipboard held.
    QGuiApplication::clipboard()->setText("old");
    table.ClipCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "replID\treplRev\treplAct\tisin\tqty\r\n")
        << "an empty table copies its header";
    add(record(1, "x", 3));
    add(record(2, "a\tb", 4));
    add(record(3, "y", 5));
    table.Refresh();
    table.ClipCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "replID\treplRev\treplAct\tisin\tqty\r\n1\t0\t0\tx\t3\r\n2\t0\t0\t\"a\tb\"\t4\r\n3\t0\t0\ty\t5\r\n");
    // Row 2 is selected before row 0 to show that the copy follows the table and not the order of
    // the clicks.
    table.LV()->selectionModel()->select(table.Model()->index(2, 1),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.LV()->selectionModel()->select(table.Model()->index(0, 1),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.CopySelectedRows();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "replID\treplRev\treplAct\tisin\tqty\r\n1\t0\t0\tx\t3\r\n3\t0\t0\ty\t5\r\n")
        << "selected rows in table order";
}

TEST_F(TableWindowTest, ColumnsStartSizedToTheirContent)
{
    add(record(1, "XS1234567", 3));
    table.Refresh();
    // Refresh on a hidden window leaves the starting width of 70; the columns are measured when
    // the window is shown.
    EXPECT_EQ(table.LV()->columnWidth(4), 70) << "hidden: nothing sized yet";
    table.show();
    const int wide = table.LV()->fontMetrics().horizontalAdvance(QStringLiteral("XS1234567"));
    EXPECT_GE(table.LV()->columnWidth(4), wide) << "the text fits its column";
    EXPECT_LT(table.LV()->columnWidth(5), 70) << "a short number gets a narrow column";
    EXPECT_EQ(table.LV()->columnWidth(0), 0) << "the marker column stays hidden";
}

TEST_F(TableWindowTest, ExportFormats)
{
    add(record(2, "a,\"b\"", 5, 1));
    add(record(1, "x", -1, 2));
    table.Refresh();
    // Csv writes a header, puts quotes round a value with a comma or quote and doubles the inner
    // quotes, so a,"b" becomes "a,""b""". LegacyCsv does none of this and ends in a zero byte, 12
    // + 15 + 1 = 28. JsonLines leaves numbers bare and ends its lines with "\n" alone.
    struct Case {
        TExportFormat format;
        bool selectedOnly;
        std::string expected;
    } cases[] = {
        {TExportFormat::Csv, false,
         "replID,replRev,replAct,isin,qty\r\n1,2,0,x,-1\r\n2,1,0,\"a,\"\"b\"\"\",5\r\n"},
        {TExportFormat::Csv, true, "replID,replRev,replAct,isin,qty\r\n2,1,0,\"a,\"\"b\"\"\",5\r\n"},
        {TExportFormat::JsonLines, false,
         "{\"replID\":1,\"replRev\":2,\"replAct\":0,\"isin\":\"x\",\"qty\":-1}\n"
         "{\"replID\":2,\"replRev\":1,\"replAct\":0,\"isin\":\"a,\\\"b\\\"\",\"qty\":5}\n"},
        {TExportFormat::LegacyCsv, false, std::string("1,2,0,x,-1\r\n2,1,0,a,\"b\",5\r\n\0", 28)},
    };
    // Row 1 holds id 2. It stays selected for all the cases, so those without selectedOnly also
    // show that a selection doesn't narrow a full export.
    table.LV()->selectRow(1);
    for (const Case &c : cases) {
        ASSERT_TRUE(table.SaveToFile("out.txt", c.format, c.selectedOnly));
        EXPECT_EQ(read("out.txt"), c.expected) << static_cast<int>(c.format) << c.selectedOnly;
    }
}

TEST_F(TableWindowTest, JsonLinesWriteNullsAndLeaveUndefinedOut)
{
    const TestRecord r = record(7, "n", 1);
    // One flag for each field, in field order: the 2 marks replRev as undefined, so its name is
    // missing from the line, and the 1 marks isin as null, which is written out in place of "n".
    table.TakeRecord(feed, bytes(r), sizeof r, NullFlags(std::vector<uint8_t>{0, 2, 0, 1, 0}));
    std::ostringstream out;
    WriteJsonLines(table.Records(), out);
    EXPECT_EQ(out.str(), "{\"replID\":7,\"replAct\":0,\"isin\":null,\"qty\":1}\n");
}

TEST_F(TableWindowTest, SendItemsFollowServiceAndSelection)
{
    add(record(1));
    table.Refresh();
    // The items are switched on or off as the popup opens, so it is called again after each
    // change. Sending needs just the service flag set by Place; resending also needs a selected
    // row.
    table.ListViewPopupPopup();
    EXPECT_FALSE(table.SendMenuItem()->isEnabled());
    EXPECT_FALSE(table.ResendMenuItem()->isEnabled());
    table.Place({nullptr, nullptr, nullptr, true, ""});
    table.ListViewPopupPopup();
    EXPECT_TRUE(table.SendMenuItem()->isEnabled());
    EXPECT_FALSE(table.ResendMenuItem()->isEnabled());
    table.LV()->selectRow(0);
    table.ListViewPopupPopup();
    EXPECT_TRUE(table.ResendMenuItem()->isEnabled());
}
