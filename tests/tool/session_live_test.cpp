// The session: what comes back at the next start, against a real router.
#include "livefixture.h"

#include "glintormain/guilistener.h"
#include "glintormain/guipublisher.h"
#include "glintormain/session.h"
#include "bookview/bookpane.h"
#include "rowhistory/rowdetailpane.h"
#include "streamstats/streamstatsform.h"

#include <QClipboard>
#include <QComboBox>
#include <QSplitter>
#include <QHeaderView>
#include <QTableView>

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

using namespace glintor;
using namespace glintor::testing;

namespace {

using SessionTest = LiveTest;

TEST_F(SessionTest, ConnectionObjectsWindowsAndColumnsComeBack)
{
    // The order of adding matters later: the stream becomes top-level item 0 and the service item
    // 1, and the second start is checked against these positions.
    QTreeWidgetItem *stream = addStream("w6repl://DEMO_TRADES");
    prompt.answers.push_back(Answer("w6mq://demo_orders", "x=1"));
    form->AddSvcBtnClick();
    // The table does not exist until the stream has delivered its scheme, so the condition tests
    // for null before it counts rows.
    ASSERT_TRUE(runUntil([&] { return table(stream, "orders") && table(stream, "orders")->Records().Count() > 0; }));
    TTableForm *orders = table(stream, "orders");
    form->ExecuteCommand(TCommand::OpenTable, orders->Node());
    orders->LV()->setColumnWidth(2, 123);
    // moveSection takes visual positions. Nothing has moved before, so position 3 still holds
    // logical column 3, which ends at visual position 1. Widths go by logical column, so column 2
    // keeps its 123 pixels wherever it lands.
    orders->LV()->horizontalHeader()->moveSection(3, 1);
    form->resize(640, 400);
    form->close(); // saves the session for the next start

    // The old window is destroyed before the next is built, so whatever the new one knows has come
    // through the saved session. The tree items and table windows taken from the old form dangle
    // from here on and are looked up again below.
    form.reset();
    // The one answer queued here holds subsystems and log settings. No connection string is
    // queued, so the URL checked below has to come from the session.
    prompt.answers.push_back(Answer("subsystems=mq,replclient;log=std"));
    form = std::make_unique<TGlintorForm>(prompt.Prompt());
    ASSERT_NE(form->Connection(), nullptr) << "connected again without asking";
    EXPECT_EQ(form->Connection()->Url(), connectUrl);
    EXPECT_EQ(form->size(), QSize(640, 400));
    // An assertion rather than an expectation, since topLevelItem(1) would be null with fewer
    // objects.
    ASSERT_EQ(form->ObjectTree()->topLevelItemCount(), 2);
    QTreeWidgetItem *service = form->ObjectTree()->topLevelItem(1);
    ASSERT_NE(ServiceOf(service), nullptr);
    EXPECT_EQ(ServiceOf(service)->OpenParams(), "x=1");
    stream = form->ObjectTree()->topLevelItem(0);
    ASSERT_TRUE(runUntil([&] { return table(stream, "orders") != nullptr; }));
    orders = table(stream, "orders");
    EXPECT_TRUE(orders->isVisible()) << "the window that was open opens again";
    // This window was not opened in the first run, so restoring must not simply show each table of
    // the stream.
    EXPECT_FALSE(table(stream, "deals")->isVisible());
    EXPECT_EQ(orders->LV()->columnWidth(2), 123);
    EXPECT_EQ(orders->LV()->horizontalHeader()->visualIndex(3), 1);
    EXPECT_TRUE(runUntil([&] { return orders->Records().Count() > 0; })) << "a full snapshot again";
}

TEST_F(SessionTest, StatisticsDetailsPaneAndBookInstrumentComeBackWithTheirGeometry)
{
    QTreeWidgetItem *book = addStream("w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK");
    // Captures book by reference: after the restart the variable is pointed at the new tree item
    // and the same lambda then checks the new objects. More than one instrument is required
    // because index 1 is chosen below.
    auto bookReady = [&] {
        TBookPane *pane = StreamOf(book)->BookPane();
        return table(book, "orders") && pane && pane->Instruments()->count() > 1;
    };
    // The orders table appears while the wait is running, so its window is opened from inside the
    // condition, at the first pass that finds it hidden.
    ASSERT_TRUE(runUntil([&] {
        if (TTableForm *orders = table(book, "orders"); orders && !orders->isVisible())
            form->ExecuteCommand(TCommand::OpenTable, orders->Node());
        return bookReady();
    }));
    TTableForm *orders = table(book, "orders");
    orders->setGeometry(60, 70, 700, 520);
    // The details pane has to be switched on before its splitter is sized and read.
    orders->DetailsItem()->setChecked(true);
    auto *detailSplit = qobject_cast<QSplitter *>(orders->DetailPane()->parentWidget());
    ASSERT_NE(detailSplit, nullptr);
    detailSplit->setSizes({150, 300});
    // Sizes are read back instead of expecting 150 and 300, because QSplitter spreads the
    // requested sizes over the height it really has.
    const QList<int> detailSizes = detailSplit->sizes();
    const QRect ordersPlace = orders->geometry();
    TBookPane *pane = StreamOf(book)->BookPane();
    // The user's choice, not the first instrument the list happens to show.
    pane->Instruments()->setCurrentIndex(1);
    // A QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal
    // is sent by hand to make index 1 count as chosen.
    emit pane->Instruments()->activated(1);
    // Kept as text, since the pane it is read from goes away with the form.
    const QString instrument = pane->Instrument();
    StreamOf(book)->ShowStatistics();
    TStreamStatsForm *stats = StreamOf(book)->StatisticsForm();
    stats->setGeometry(300, 200, 480, 330);
    const QRect statsPlace = stats->geometry();
    form->close();

    form.reset();
    prompt.answers.push_back(Answer("subsystems=mq,replclient;log=std"));
    form = std::make_unique<TGlintorForm>(prompt.Prompt());
    ASSERT_EQ(form->ObjectTree()->topLevelItemCount(), 1);
    book = form->ObjectTree()->topLevelItem(0);
    // The instrument may be set later than the pane is filled, so both are awaited together.
    // bookReady stands first because it also makes sure that the pane exists before it is read.
    ASSERT_TRUE(runUntil([&] { return bookReady() && StreamOf(book)->BookPane()->Instrument() == instrument; }))
        << "the book shows " << StreamOf(book)->BookPane()->Instrument().toStdString() << ", not "
        << instrument.toStdString();
    orders = table(book, "orders");
    EXPECT_TRUE(orders->isVisible());
    EXPECT_EQ(orders->geometry(), ordersPlace);
    EXPECT_TRUE(orders->DetailPane()->isVisible());
    // The rows above the split may take a few pixels more or less once the
    // window fills again; the pane keeps its share of the height.
    auto detailShare = [](const QList<int> &sizes) { return double(sizes[1]) / (sizes[0] + sizes[1]); };
    const QList<int> restored = qobject_cast<QSplitter *>(orders->DetailPane()->parentWidget())->sizes();
    ASSERT_EQ(restored.size(), 2);
    // Compares the lower pane's part of the whole: sizes of 150 and 300 give 300 / 450, about
    // 0.667, and the tolerance of 0.01 then allows some 4 pixels.
    EXPECT_NEAR(detailShare(restored), detailShare(detailSizes), 0.01);
    StreamOf(book)->ShowStatistics();
    EXPECT_EQ(StreamOf(book)->StatisticsForm()->geometry(), statsPlace);
}

TEST_F(SessionTest, SavedAsAFileAndOpenedFromIt)
{
    addStream("w6repl://DEMO_TRADES");
    ASSERT_TRUE(form->SaveSessionTo("mine.ini"));
    // The connection is open at this point, so the call closes it. With the connection gone, what
    // is found after OpenSessionFrom was put there by the file.
    form->doConnectDisconnect();
    ASSERT_EQ(form->Connection(), nullptr);
    form->OpenSessionFrom("mine.ini");
    ASSERT_NE(form->Connection(), nullptr);
    ASSERT_EQ(form->ObjectTree()->topLevelItemCount(), 1);
    EXPECT_EQ(form->ObjectTree()->topLevelItem(0)->text(0), "w6repl://DEMO_TRADES");
}

TEST_F(SessionTest, ResumeStateOfAClosedStreamIsShownCopiedAndSaved)
{
    QTreeWidgetItem *stream = addStream("w6repl://DEMO_TRADES");
    ASSERT_TRUE(runUntil([&] { return StreamOf(stream)->Status().Phase() == TObjectPhase::Online; }));
    EXPECT_EQ(form->ResumeState(stream), "") << "none before the first close";
    StreamOf(stream)->Close(); // hands over the resume state; the next tick reopens
    // Read straight after Close, before the event loop runs again, because the next tick opens the
    // stream anew.
    const std::string state = form->ResumeState(stream);
    EXPECT_THAT(state, ::testing::StartsWith("replstate="));
    // The prefix alone would mean an empty state, so the text must be longer than it.
    EXPECT_GT(state.size(), std::string("replstate=").size());
    ASSERT_TRUE(runUntil([&] { return stream->toolTip(0).contains("resume state: replstate="); }));
    // The copy command takes no stream of its own. Preparing the popup for this item comes first,
    // so that the click below acts on it.
    ASSERT_TRUE(form->PrepareTreePopup(stream));
    form->PopupMenuItemClick(form->CopyStateMenuItem());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), state);
    ASSERT_TRUE(form->SaveResumeState(stream, "trades.replstate"));
    std::ifstream in("trades.replstate");
    // The file holds the same text as the clipboard, ended by one newline.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), state + "\n");
}

} // namespace

TEST(SessionFile, NeverHoldsThePassword)
{
    WorkFolder folder;
    TSession session;
    // Only local_pass may go missing: the address and app_name have to survive the round trip.
    session.Connection = "w6tcp://127.0.0.1:1;app_name=a;local_pass=Secret-7f3";
    session.Columns["S.a=b;c"] = QByteArray("\x01\x02", 2);
    ASSERT_TRUE(SaveSession("s.ini", session));
    std::ifstream in("s.ini");
    // Searches the raw file, not just the loaded session. A password that was written and then
    // dropped on loading would otherwise go unnoticed.
    EXPECT_THAT(std::string(std::istreambuf_iterator<char>(in), {}), ::testing::Not(::testing::HasSubstr("Secret-7f3")));
    const TSession back = LoadSession("s.ini");
    EXPECT_EQ(back.Connection, "w6tcp://127.0.0.1:1;app_name=a");
    // The key holds '=' and ';', which have a meaning of their own in an INI file, so it must come
    // back exactly as it was. The count is asserted first because at() throws on a missing key.
    ASSERT_EQ(back.Columns.count("S.a=b;c"), 1u) << "a caption with characters keys cannot hold";
    EXPECT_EQ(back.Columns.at("S.a=b;c"), QByteArray("\x01\x02", 2));
}
