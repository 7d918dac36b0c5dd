// The analysis views against the demo feed: the order book beside the order
// list of an order-book stream, and a stream's statistics window.
#include "livefixture.h"

#include "bookview/bookpane.h"
#include "glintormain/guilistener.h"
#include "glintorsendtrsform/int64spinedit.h"
#include "glintorsendtrsform/sendtrsform.h"
#include "streamstats/streamstatsform.h"

#include <algorithm>
#include <string>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <gmock/gmock.h>

using namespace glintor;
using namespace glintor::testing;

namespace {

// The order count per instrument in the ladders, and in the order list.
std::map<std::string, int64_t> ladderOrders(const TOrderBook &book)
{
    std::map<std::string, int64_t> out;
    for (const auto &[isin, ladder] : book.Ladders())
        for (const auto &[price, level] : ladder)
            out[isin] += level.BidOrders + level.AskOrders;
    return out;
}

} // namespace

TEST_F(LiveTest, OrderBookStreamShowsItsBookBesideTheOrderListLive)
{
    QTreeWidgetItem *node = addStream("w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK");
    ASSERT_TRUE(runUntil([&] { return table(node, "orders_log") && table(node, "orders")->Records().Count() > 0; }));
    TGuiListener *stream = StreamOf(node);
    TBookPane *pane = stream->BookPane();
    ASSERT_NE(pane, nullptr);
    TTableForm *orders = table(node, "orders");
    EXPECT_TRUE(orders->isAncestorOf(pane)) << "the book sits in the order list's window";
    orders->show();
    const uint64_t first = pane->Book().Version();
    ASSERT_TRUE(runUntil([&] { return pane->Book().Version() > first + 20 && pane->Ladder()->rowCount() > 0; }))
        << "the book does not follow the log";
    EXPECT_GT(pane->Instruments()->count(), 0);
    EXPECT_THAT(pane->Summary()->text().toStdString(), ::testing::HasSubstr("orders"));
    EXPECT_EQ(pane->Book().IssueCount(TOrderBook::TCheck::RevisionBack), 0u);

    // Once the feed has stopped and the client holds the last entry it wrote
    // to the log, the book holds the live orders that the snapshot and the
    // log name, level by level.
    ASSERT_TRUE(feed.stop());
    const TDataList &snapshot = orders->Records();
    const TDataList &log = table(node, "orders_log")->Records();
    const int64_t lastEntry = static_cast<int64_t>(server.lastSequence("DEMO_ORDLOG"));
    auto lastRevision = [&] {
        int64_t last = 0;
        for (size_t row = 0; row < log.Count(); ++row)
            last = std::max<int64_t>(last, std::stoll(log.GetCellText(row, 1)));
        return last;
    };
    ASSERT_TRUE(runUntil([&] { return lastRevision() == lastEntry; }))
        << "the log's last entry (" << lastEntry << ") did not arrive, the client has " << lastRevision();
    auto expectedOrders = [&] {
        std::map<std::string, std::string> live; // order id -> isin
        for (size_t row = 0; row < snapshot.Count(); ++row)
            if (snapshot.GetCellText(row, 2) == "0")
                live[snapshot.GetCellText(row, 0)] = snapshot.GetCellText(row, 3);
        for (size_t row = 0; row < log.Count(); ++row) {
            if (log.GetCellText(row, 4) == "2")
                live.erase(log.GetCellText(row, 3));
            else
                live[log.GetCellText(row, 3)] = log.GetCellText(row, 5);
        }
        std::map<std::string, int64_t> expected;
        for (const auto &[id, isin] : live)
            ++expected[isin];
        return expected;
    };
    // The book follows the same messages on the same thread; it may redraw
    // later.
    runUntil([&] { return ladderOrders(pane->Book()) == expectedOrders(); }, 5000);
    EXPECT_EQ(ladderOrders(pane->Book()), expectedOrders());
}

TEST_F(LiveTest, StatisticsWindowShowsRatesCountsAndLag)
{
    QTreeWidgetItem *node = addStream("w6repl://DEMO_TRADES");
    ASSERT_TRUE(runUntil([&] { return table(node, "orders") && table(node, "orders")->Records().Count() > 0; }));
    ASSERT_TRUE(form->PrepareTreePopup(node));
    ASSERT_TRUE(form->StatsMenuItem()->isEnabled());
    form->StatsMenuItem()->trigger();
    TStreamStatsForm *stats = StreamOf(node)->StatisticsForm();
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->isVisible());
    // What the window shows, a tick after the numbers came.
    const QRegularExpression shown(QStringLiteral("Records/s: [1-9].*\nTransactions/s: [1-9].*\n"
                                                  "Lag to the router: -?[0-9]+ ms"));
    ASSERT_TRUE(runUntil([&] { return shown.match(stats->Numbers()->text()).hasMatch(); }))
        << stats->Numbers()->text().toStdString();
    // Counts per table: the orders, and the deals that fills make.
    ASSERT_EQ(stats->Tables()->rowCount(), 2);
    EXPECT_EQ(stats->Tables()->item(0, 0)->text(), "orders");
    EXPECT_GT(stats->Tables()->item(0, 1)->text().toLongLong(), 0);
    const auto series = stats->Graph()->Series();
    EXPECT_GT(*std::max_element(series.begin(), series.end()), 0u);
    // A lag of a local feed is small; minutes would mean a wrong clock.
    EXPECT_LT(std::abs(*StreamOf(node)->Stats().LagMs()), 60'000);
}

TEST_F(LiveTest, CancelFromAnOrderRowSendsDelOrderAndLogsTheReplyWithItsRequest)
{
    QTreeWidgetItem *stream = addStream("w6repl://DEMO_TRADES");
    ASSERT_TRUE(runUntil([&] { return table(stream, "orders") && table(stream, "orders")->Records().Count() > 0; }));
    TTableForm *orders = table(stream, "orders");
    orders->show();
    orders->LV()->selectRow(0);
    orders->ListViewPopupPopup();
    EXPECT_FALSE(orders->CancelItem()->isEnabled()) << "no service that cancels yet";

    QTreeWidgetItem *service = addService("w6mq://demo_orders");
    ASSERT_TRUE(runUntil([&] { return table(service, "DelOrder") != nullptr; }));

    // An active order (status 0): replID, replRev, replAct, isin, side,
    // price, qty, filled, status, client.
    int row = -1;
    for (size_t r = 0; r < orders->Records().Count() && row < 0; ++r)
        if (orders->Records().GetCellText(r, 8) == "0" && orders->Records().GetCellText(r, 2) == "0")
            row = static_cast<int>(r);
    ASSERT_GE(row, 0);
    const std::string id = orders->Records().GetCellText(static_cast<size_t>(row), 0);
    orders->LV()->selectRow(row);
    orders->ListViewPopupPopup();
    EXPECT_TRUE(orders->CancelItem()->isEnabled());

    std::string shownId, title;
    WhenModalOpens([&](QWidget *modal) {
        auto *dialog = qobject_cast<TSendTrsForm *>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle().toStdString();
        if (auto *orderId = qobject_cast<TInt64SpinEdit *>(dialog->Editors().front()))
            shownId = std::to_string(orderId->Value());
        dialog->OKBtn()->click();
    });
    ASSERT_TRUE(orders->CancelSelectedOrder());
    EXPECT_EQ(title, "Send transaction: DelOrder");
    EXPECT_EQ(shownId, id) << "the dialog is prefilled with the row's order";
    ASSERT_TRUE(runUntil([&] {
        const auto lines = log();
        return std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
            return line.find("Reply DelOrderReply to request #1 DelOrder:") != std::string::npos;
        });
    })) << "the reply is not logged with its request";
    // The market may have filled the order meanwhile: then it refuses.
    EXPECT_THAT(log(), ::testing::Contains(::testing::AnyOf(
                           "Reply DelOrderReply to request #1 DelOrder: code=0, message=deleted",
                           ::testing::StartsWith("Reply DelOrderReply to request #1 DelOrder: code=1, message="))));
}
