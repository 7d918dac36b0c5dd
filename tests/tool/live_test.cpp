// Glintor against a real router: a nats-server of its own per test and the
// demo feed on it, driven through the windows on the offscreen platform.
#include "livefixture.h"

#include "gateobjects/morvaenv.h"
#include "glintormain/glintorform.h"
#include "glintormain/guilistener.h"
#include "glintormain/guipublisher.h"
#include "glintormain/objectnode.h"
#include "glintorsendtrsform/int64spinedit.h"
#include "glintorsendtrsform/floatspinedit.h"
#include "glintorsendtrsform/sendtrsform.h"
#include "glintortable/tableform.h"
#include "glintortable/tablemodel.h"
#include "glintortable/tablewriter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <iterator>
#include <sstream>

using namespace glintor;
using namespace glintor::testing;

namespace {

bool sortedByKey(const TDataList &list)
{
    for (size_t i = 1; i < list.Count(); ++i)
        if (list.PrimaryKey()->Compare(list.Item(i - 1), list.Item(i)) > 0)
            return false;
    return true;
}

} // namespace

TEST_F(LiveTest, StreamTablesFillLiveSortedAndCounted)
{
    QTreeWidgetItem *stream = addStream("w6repl://DEMO_TRADES");
    ASSERT_TRUE(runUntil([&] {
        TTableForm *orders = table(stream, "orders");
        return orders && orders->Records().Count() >= 10 && table(stream, "deals");
    })) << "no orders arrived";
    EXPECT_THAT(log(), ::testing::Contains("Listener: w6repl://DEMO_TRADES opened; getting scheme: OK"));
    TTableForm *orders = table(stream, "orders");
    EXPECT_EQ(stream->child(0)->data(0, Qt::UserRole).toInt(), 2);
    ASSERT_TRUE(orders->Records().HasKey());
    EXPECT_TRUE(sortedByKey(orders->Records()));

    // Counts are published by the tick: the node and caption follow the list.
    const size_t before = orders->Records().Count();
    ASSERT_TRUE(runUntil([&] { return orders->Records().Count() > before + 3; }));
    form->ProcessTimer()->stop();
    StreamOf(stream)->AfterStep();
    const int count = static_cast<int>(orders->Records().Count());
    EXPECT_EQ(orders->Model()->ViewCount(), count);
    EXPECT_EQ(orders->Node()->text(0).toStdString(), "orders [" + std::to_string(count) + "]");
    EXPECT_EQ(orders->windowTitle().toStdString(), "DEMO_TRADES.orders [" + std::to_string(count) + "]");
    EXPECT_TRUE(sortedByKey(orders->Records()));

    // The saved CSV is the table's text, row for row.
    ASSERT_TRUE(orders->SaveToFile("orders.csv"));
    std::ifstream in("orders.csv", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ostringstream expected;
    WriteTable(orders->Records(), expected, ',');
    EXPECT_EQ(file, expected.str());
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), count);
}

namespace {

// An order book as order id -> "isin side price quantity".
using Book = std::map<std::string, std::string>;

// The book that the joined stream gives: the snapshot's orders (replID,
// replRev, replAct, isin, side, price, qty, ...), then the log's entries in
// their order (replID, replRev, replAct, orderId, action, isin, side, price,
// qty, ...), where action 2 removes an order and the others set it.
Book joinedBook(const TDataList &snapshot, const TDataList &log)
{
    Book book;
    for (size_t row = 0; row < snapshot.Count(); ++row)
        book[snapshot.GetCellText(row, 0)] = snapshot.GetCellText(row, 3) + " " + snapshot.GetCellText(row, 4) + " " +
                                             snapshot.GetCellText(row, 5) + " " + snapshot.GetCellText(row, 6);
    std::map<long long, size_t> entries;
    for (size_t row = 0; row < log.Count(); ++row)
        entries[std::atoll(log.GetCellText(row, 0).c_str())] = row;
    for (const auto &[entry, row] : entries) {
        const std::string id = log.GetCellText(row, 3);
        if (log.GetCellText(row, 4) == "2")
            book.erase(id);
        else
            book[id] = log.GetCellText(row, 5) + " " + log.GetCellText(row, 6) + " " + log.GetCellText(row, 7) + " " +
                       log.GetCellText(row, 8);
    }
    return book;
}

// The feed's own book: its orders that are active or partly filled (status
// 0 or 1), with what is left of them (replID, replRev, replAct, isin, side,
// price, qty, filled, status, ...).
Book feedBook(const TDataList &orders)
{
    Book book;
    for (size_t row = 0; row < orders.Count(); ++row) {
        const std::string status = orders.GetCellText(row, 8);
        if (status != "0" && status != "1")
            continue;
        const long long left =
            std::atoll(orders.GetCellText(row, 6).c_str()) - std::atoll(orders.GetCellText(row, 7).c_str());
        book[orders.GetCellText(row, 0)] = orders.GetCellText(row, 3) + " " + orders.GetCellText(row, 4) + " " +
                                           orders.GetCellText(row, 5) + " " + std::to_string(left);
    }
    return book;
}

} // namespace

TEST_F(LiveTest, OrderBookJoinsSnapshotAndLog)
{
    QTreeWidgetItem *book = addStream("w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK");
    QTreeWidgetItem *trades = addStream("w6repl://DEMO_TRADES");
    ASSERT_TRUE(runUntil([&] {
        TTableForm *orders = table(book, "orders");
        return orders && orders->Records().Count() > 0 && table(trades, "orders");
    })) << "the order book stayed empty";
    EXPECT_THAT(log(), ::testing::Contains(::testing::HasSubstr("Listener: w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK opened; getting scheme: OK")));
    // Once the feed is still, the snapshot with the log after it is the
    // feed's book, order for order, and stays so.
    ASSERT_TRUE(feed.stop());
    ASSERT_TRUE(runUntil([&] { return table(book, "orders_log") != nullptr; })) << "no log table";
    const TDataList &snapshot = table(book, "orders")->Records();
    const TDataList &log = table(book, "orders_log")->Records();
    const TDataList &orders = table(trades, "orders")->Records();
    runUntil([&] { return !feedBook(orders).empty() && joinedBook(snapshot, log) == feedBook(orders); });
    QTest::qWait(300);
    EXPECT_FALSE(feedBook(orders).empty());
    EXPECT_EQ(joinedBook(snapshot, log), feedBook(orders));
}

namespace {

// Fills the send window for an AddOrder of `client` and presses OK.
void fillAddOrder(TSendTrsForm &dialog, const std::string &client)
{
    for (QWidget *editor : dialog.Editors()) {
        const int field = editor->property("tag").toInt();
        if (auto *text = qobject_cast<QLineEdit *>(editor))
            text->setText(field == 0 ? "DEMO00000001" : QString::fromStdString(client));
        else if (auto *integer = qobject_cast<TInt64SpinEdit *>(editor))
            integer->SetValue(field == 1 ? 1 : 7);
        else if (auto *decimal = qobject_cast<TFloatSpinEdit *>(editor))
            decimal->SetValue(100.25);
    }
    dialog.OKBtn()->click();
}

} // namespace

TEST_F(LiveTest, SendAddOrderShowsRowResultReplyAndStreamRow)
{
    // The service's scheme is in the router once the feed's streams are.
    QTreeWidgetItem *stream = addStream("w6repl://DEMO_TRADES");
    ASSERT_TRUE(runUntil([&] { return table(stream, "orders") != nullptr; }));
    QTreeWidgetItem *service = addService("w6mq://demo_orders");
    ASSERT_TRUE(runUntil([&] { return table(service, "AddOrder") != nullptr; }));
    TTableForm *addOrder = table(service, "AddOrder");
    EXPECT_TRUE(addOrder->IsService());
    EXPECT_EQ(addOrder->Node()->data(0, Qt::UserRole).toInt(), 6) << "a request table";
    EXPECT_EQ(table(service, "AddOrderReply")->Node()->data(0, Qt::UserRole).toInt(), 7);

    WhenModalOpens([](QWidget *modal) {
        auto *dialog = qobject_cast<TSendTrsForm *>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Send transaction: AddOrder");
        fillAddOrder(*dialog, "glintor_live");
    });
    form->ObjectTree()->setCurrentItem(addOrder->Node());
    form->SendTrsBtn()->trigger();

    EXPECT_EQ(addOrder->Records().Count(), 1u) << "the message enters its table before it is posted";
    EXPECT_EQ(addOrder->Records().GetCellText(0, 4), "glintor_live");
    const std::string publisherUrl = ServiceOf(service)->Url();
    EXPECT_THAT(log(), ::testing::Contains("Publisher: " + publisherUrl + "; request #1 AddOrder; result: 0x00000000"));

    // With "Show dump" ticked, cancelling the dump sends nothing.
    std::string dump, dumpTitle;
    WhenModalOpens([&](QWidget *modal) {
        auto *dialog = qobject_cast<TSendTrsForm *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->DumpCheck()->setChecked(true);
        AnswerNextMessageBox(&dump, QMessageBox::Cancel, &dumpTitle);
        fillAddOrder(*dialog, "cancelled");
    });
    form->SendTrsBtn()->trigger();
    EXPECT_EQ(dumpTitle, "Message dump:");
    EXPECT_THAT(dump, ::testing::HasSubstr("cancelled"));
    EXPECT_EQ(addOrder->Records().Count(), 1u);
    const std::vector<std::string> lines = log();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("; result: 0x") != std::string::npos; }),
              1);

    TTableForm *replies = table(service, "AddOrderReply");
    ASSERT_TRUE(runUntil([&] { return replies->Records().Count() > 0; })) << "no reply";
    EXPECT_EQ(replies->Records().GetCellText(0, 0), "0") << replies->Records().GetCellText(0, 2);
    const std::string orderId = replies->Records().GetCellText(0, 1);
    EXPECT_THAT(log(), ::testing::Contains("Reply AddOrderReply to request #1 AddOrder: code=0, orderId=" + orderId +
                                           ", message=accepted"));
    TTableForm *orders = table(stream, "orders");
    const size_t client = 10; // replID, replRev, replAct, isin, side, price, qty, filled, status, client
    ASSERT_TRUE(runUntil([&] {
        for (size_t row = 0; row < orders->Records().Count(); ++row)
            if (orders->Records().GetCellText(row, client - 1) == "glintor_live")
                return true;
        return false;
    })) << "the accepted order did not reach the stream";
}

TEST_F(LiveTest, SendSurvivesItsTableOrServiceBeingFreedWhileTheDialogIsOpen)
{
    QTreeWidgetItem *stream = addStream("w6repl://DEMO_TRADES");
    ASSERT_TRUE(runUntil([&] { return table(stream, "orders") != nullptr; }));
    QTreeWidgetItem *service = addService("w6mq://demo_orders");
    ASSERT_TRUE(runUntil([&] { return table(service, "AddOrder") != nullptr; }));

    // A reopen of the reply listener rebuilds its tables while the dialog is
    // up: the old table window is gone when OK is pressed.
    TGuiPublisher *publisher = ServiceOf(service);
    WhenModalOpens([&](QWidget *modal) {
        publisher->ReplyView()->BuildTables();
        fillAddOrder(*qobject_cast<TSendTrsForm *>(modal), "freed_table");
    });
    table(service, "AddOrder")->SendRecord(publisher, nullptr);
    EXPECT_THAT(log(), ::testing::Contains(::testing::HasSubstr("Send transaction: AddOrder abandoned")));
    EXPECT_EQ(table(service, "AddOrder")->Records().Count(), 0u);

    // The service node is deleted (and its publisher freed) meanwhile.
    WhenModalOpens([&](QWidget *modal) {
        form->ExecuteCommand(TCommand::Delete, service);
        fillAddOrder(*qobject_cast<TSendTrsForm *>(modal), "freed_service");
    });
    table(service, "AddOrder")->SendRecord(publisher, nullptr);
    EXPECT_EQ(form->ObjectTree()->topLevelItemCount(), 1);
    // The same line twice shows once, with its count.
    EXPECT_THAT(log(), ::testing::Contains(::testing::AllOf(::testing::HasSubstr("abandoned"),
                                                            ::testing::EndsWith("(2 times)"))));
}

TEST_F(LiveTest, DisconnectClearsTheTreeAndClosesTheEnvironment)
{
    QTreeWidgetItem *stream = addStream("w6repl://DEMO_TRADES");
    ASSERT_TRUE(runUntil([&] { return table(stream, "orders") != nullptr; }));
    form->doConnectDisconnect();
    EXPECT_EQ(form->ObjectTree()->topLevelItemCount(), 0);
    EXPECT_EQ(form->windowTitle(), "Glintor");
    EXPECT_EQ(log().back(), "Disconnect: " + connectUrl);
    EXPECT_THAT(log(), ::testing::Contains(::testing::HasSubstr("Listener: w6repl://DEMO_TRADES; replstate=")));
    EXPECT_THAT(log(), ::testing::Contains("Listener: w6repl://DEMO_TRADES closed."));
    EXPECT_EQ(tMorvaEnv::RefCount(), 0u);
}
