// Glintor on the offscreen platform through a router that dies (SIGKILL,
// then started again on the same port and store) or hangs (SIGSTOP for
// 20 s): within 5 s every stream, its tables and the status bar say that
// they are cut off, with the reason and the time of the last record; once
// the router is back every stream is online again, the open window keeps
// its sort, filter and scroll position, and every table holds exactly what
// a fresh read of the stream shows, the order book included.
//
// GLINTOR_FAULT_RUNS=N repeats each fault N times and prints how long the
// tool took to show the loss and the pause the user saw.
#include "tool/guitest.h"
#include "tool/run_until.h"

#include "support/feed_process.h"
#include "support/nats_server.h"

#include "glintormain/glintorform.h"
#include "glintormain/guilistener.h"
#include "glintormain/objectnode.h"
#include "bookview/bookpane.h"
#include "bookview/orderbook.h"
#include "glintortable/tableform.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace glintor;
using namespace glintor::testing;

namespace reliability_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kTrades = "w6repl://DEMO_TRADES";
constexpr const char *kBook = "w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK";

enum class Fault { Kill, Freeze };

struct FaultCase {
    const char *name;
    Fault fault;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Every row of every table of a stream's node, as text, by table name.
// Rows are compared as sorted lists: a table without a key keeps arrival
// order, which a resumed read and a fresh one need not share.
std::map<std::string, std::vector<std::string>> rowsOf(QTreeWidgetItem *node)
{
    std::map<std::string, std::vector<std::string>> tables;
    for (int i = 0; node && i < node->childCount(); ++i) {
        const TTableForm *table = TableOf(node->child(i));
        if (!table)
            continue;
        std::vector<std::string> &rows = tables[table->TableName()];
        const TDataList &records = table->Records();
        for (size_t row = 0; row < records.Count(); ++row) {
            std::string text;
            for (size_t field = 0; field < records.FieldCount(); ++field)
                text += records.GetCellText(row, field) + "|";
            rows.push_back(text);
        }
        std::sort(rows.begin(), rows.end());
    }
    return tables;
}

// The first difference between two order books, empty when they agree.
// The book is what an order-book stream holds: its snapshot table is only
// the starting point and its log table only what came after it, both of
// which differ between two reads started at different times.
std::string bookDifference(QTreeWidgetItem *recovered, QTreeWidgetItem *fresh)
{
    const TOrderBook &mine = StreamOf(recovered)->BookPane()->Book();
    const TOrderBook &theirs = StreamOf(fresh)->BookPane()->Book();
    if (mine.OrderCount() != theirs.OrderCount())
        return std::to_string(mine.OrderCount()) + " orders, the stream holds " + std::to_string(theirs.OrderCount());
    if (mine.Ladders().size() != theirs.Ladders().size())
        return "instruments differ";
    for (const auto &[isin, ladder] : theirs.Ladders()) {
        const auto kept = mine.Ladders().find(isin);
        if (kept == mine.Ladders().end() || kept->second.size() != ladder.size())
            return isin + ": price levels differ";
        for (const auto &[price, level] : ladder) {
            const auto at = kept->second.find(price);
            if (at == kept->second.end() || at->second.BidQty != level.BidQty || at->second.AskQty != level.AskQty ||
                at->second.BidOrders != level.BidOrders || at->second.AskOrders != level.AskOrders)
                return isin + " " + PriceText(price) + ": the level differs";
        }
    }
    return {};
}

// The first difference between two nodes' tables, empty when they agree.
std::string difference(QTreeWidgetItem *recovered, QTreeWidgetItem *fresh)
{
    const auto mine = rowsOf(recovered);
    const auto theirs = rowsOf(fresh);
    if (mine.size() != theirs.size())
        return "different tables";
    for (const auto &[name, rows] : theirs) {
        const std::vector<std::string> &kept = mine.at(name);
        if (kept.size() != rows.size())
            return name + ": " + std::to_string(kept.size()) + " rows, the stream holds " +
                   std::to_string(rows.size());
        const auto where = std::mismatch(kept.begin(), kept.end(), rows.begin());
        if (where.first != kept.end())
            return name + ": shows " + *where.first + ", the stream holds " + *where.second;
    }
    return {};
}

class GlintorRecoveryTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.logText();
        ASSERT_TRUE(feed.start(W6FEED_PATH, server.url(), {"--quiet", "--rate", "50"}));
        ASSERT_TRUE(feed.waitServing()) << feed.logText();
        // No app_name: the tool adds its own.
        const std::string url = "w6tcp://127.0.0.1:" + std::to_string(server.port());
        prompt.answers = {Answer("subsystems=mq,replclient;log=std"), Answer(url)};
        form = std::make_unique<TGlintorForm>(prompt.Prompt());
        form->doConnectDisconnect();
        ASSERT_NE(form->Connection(), nullptr);
        EXPECT_THAT(form->Connection()->Url(), ::testing::EndsWith(";app_name=glintor"));
    }

    QTreeWidgetItem *addStream(const std::string &url)
    {
        prompt.answers.push_back(Answer(url));
        form->AddStreamBtnClick();
        return form->ObjectTree()->topLevelItem(form->ObjectTree()->topLevelItemCount() - 1);
    }

    static TTableForm *table(QTreeWidgetItem *node, const std::string &name)
    {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (TTableForm *t = TableOf(node->child(i)); t && t->TableName() == name)
                return t;
        return nullptr;
    }

    static TObjectPhase phase(QTreeWidgetItem *node) { return StreamOf(node)->Status().Phase(); }

    std::string statusLine() const
    {
        std::string text = form->statusBar()->currentMessage().toStdString();
        for (const QLabel *label : form->statusBar()->findChildren<QLabel *>())
            text += " " + label->text().toStdString();
        return text;
    }

    void fault()
    {
        if (GetParam().fault == Fault::Kill)
            server.kill();
        else
            server.freeze();
    }

    // Brings the router back: started again at once after a crash, thawed
    // after 20 s of a hang.
    bool mend(Clock::time_point faultAt)
    {
        if (GetParam().fault == Fault::Kill)
            return server.start();
        RunUntil([&] { return Clock::now() - faultAt >= std::chrono::seconds(20); }, 25000);
        server.resume();
        return true;
    }

    bool allStale() const
    {
        for (QTreeWidgetItem *node : streams) {
            if (phase(node) != TObjectPhase::Disconnected)
                return false;
            for (int i = 0; i < node->childCount(); ++i)
                if (const TTableForm *t = TableOf(node->child(i)); t && t->StaleNote().isEmpty())
                    return false;
        }
        return statusLine().find("disconnected") != std::string::npos;
    }

    bool allOnline() const
    {
        for (QTreeWidgetItem *node : streams) {
            if (phase(node) != TObjectPhase::Online)
                return false;
            for (int i = 0; i < node->childCount(); ++i)
                if (const TTableForm *t = TableOf(node->child(i)); t && !t->StaleNote().isEmpty())
                    return false;
        }
        return true;
    }

    AppFirst appFirst;
    WorkFolder folder;
    morva::test::NatsServer server;
    morva::test::FeedProcess feed;
    ScriptedPrompt prompt;
    std::unique_ptr<TGlintorForm> form;
    std::vector<QTreeWidgetItem *> streams;
};

TEST_P(GlintorRecoveryTest, SaysItIsCutOffThenHoldsExactlyWhatTheStreamHolds)
{
    QTreeWidgetItem *trades = addStream(kTrades);
    QTreeWidgetItem *book = addStream(kBook);
    streams = {trades, book};
    ASSERT_TRUE(RunUntil([&] {
        return allOnline() && table(trades, "orders") && table(trades, "orders")->Records().Count() >= 120;
    }, 60000)) << feed.logText();

    // The window the user looks at: sorted by price, filtered, scrolled down.
    TTableForm *orders = table(trades, "orders");
    form->ExecuteCommand(TCommand::OpenTable, orders->Node());
    ASSERT_TRUE(orders->isVisible());
    orders->resize(600, 300);
    orders->SortBy(5, TSortOrder::Descending);
    ASSERT_TRUE(orders->ApplyFilter(QStringLiteral("qty > 0")));
    ASSERT_TRUE(RunUntil([&] { return orders->LV()->verticalScrollBar()->maximum() > 20; }));
    orders->LV()->verticalScrollBar()->setValue(10);
    // The row at the top of the window, by its order id (the first column).
    auto topRow = [orders] {
        return orders->LV()->model()->index(orders->LV()->rowAt(0), 0).data().toString().toStdString();
    };
    auto shown = [orders](const std::string &id) {
        for (int row = 0; row < orders->LV()->model()->rowCount(); ++row)
            if (orders->LV()->model()->index(row, 0).data().toString().toStdString() == id)
                return true;
        return false;
    };

    const char *runsSetting = std::getenv("GLINTOR_FAULT_RUNS");
    const int runs = std::max(1, runsSetting ? std::atoi(runsSetting) : 1);
    for (int run = 0; run < runs; ++run) {
        ASSERT_TRUE(StreamOf(trades)->Status().LastRecordWall().has_value());
        const std::string top = topRow();
        const Clock::time_point faultAt = Clock::now();
        fault();
        ASSERT_TRUE(RunUntil([&] { return allStale(); }, 5000))
            << "run " << run << ": not every stream, table and the status bar said so within 5 s: "
            << StreamOf(trades)->Status().Text(Clock::now()) << " / " << statusLine();
        const Clock::time_point shownAt = Clock::now();
        EXPECT_THAT(trades->toolTip(0).toStdString(), ::testing::HasSubstr("last record at "));
        EXPECT_THAT(orders->StaleNote().toStdString(),
                    ::testing::AllOf(::testing::StartsWith("Disconnected since "), ::testing::HasSubstr("last record at ")));

        ASSERT_TRUE(mend(faultAt)) << server.logText();
        const Clock::time_point mendedAt = Clock::now();
        ASSERT_TRUE(RunUntil([&] { return allOnline(); }, 60000))
            << "run " << run << ": " << StreamOf(trades)->Status().Text(Clock::now()) << " / "
            << StreamOf(book)->Status().Text(Clock::now());
        const Clock::time_point onlineAt = Clock::now();
        std::printf("fault %s run %d: disconnected shown after %.2f s; online %.2f s after the router was back "
                    "(%.2f s after the fault)\n",
                    GetParam().name, run, seconds(shownAt - faultAt), seconds(onlineAt - mendedAt),
                    seconds(onlineAt - faultAt));
        std::fflush(stdout);

        EXPECT_EQ(table(trades, "orders"), orders) << "the window stays";
        EXPECT_TRUE(orders->isVisible());
        EXPECT_EQ(orders->View().SortField(), 5);
        ASSERT_TRUE(orders->View().Filter().has_value()) << "the filter stays";
        // Rows that came above it push the view down with them, as they do
        // while the link is up; the top row stays, unless it went meanwhile.
        EXPECT_GT(orders->LV()->verticalScrollBar()->value(), 0) << "not scrolled back to the start";
        if (shown(top)) {
            EXPECT_EQ(topRow(), top) << "the scroll position stays";
        }
    }

    // The replicated stream went on after its last record (which keeps its
    // rows and the window's place); the book loaded its snapshot again.
    std::string log;
    for (int i = 0; i < form->LogList()->count(); ++i)
        log += form->LogList()->item(i)->text().toStdString() + "\n";
    EXPECT_THAT(log, ::testing::HasSubstr(std::string("Listener: ") + kTrades +
                                          " opened again; going on after the last record shown"));
    EXPECT_THAT(log, ::testing::HasSubstr(std::string("Listener: ") + kBook + " opened again; loading its snapshot again"));

    // With the feed stopped the stream stands still: every table must then
    // show exactly what a fresh read of the stream shows.
    ASSERT_TRUE(feed.stop());
    QTreeWidgetItem *freshTrades = addStream(kTrades);
    QTreeWidgetItem *freshBook = addStream(kBook);
    streams = {trades, book, freshTrades, freshBook};
    ASSERT_TRUE(RunUntil([&] { return allOnline(); }, 60000));
    std::string tradesDiff, bookDiff;
    EXPECT_TRUE(RunUntil([&] {
        tradesDiff = difference(trades, freshTrades);
        bookDiff = bookDifference(book, freshBook);
        return tradesDiff.empty() && bookDiff.empty();
    }, 20000)) << "trades: " << tradesDiff << "\nbook: " << bookDiff;
    EXPECT_GT(table(freshTrades, "orders")->Records().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, GlintorRecoveryTest,
                         ::testing::Values(FaultCase{"Kill", Fault::Kill}, FaultCase{"Freeze", Fault::Freeze}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace reliability_test
