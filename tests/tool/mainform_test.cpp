/*
 * Drives the main window without a router: scripted answers stand in for the dialogs, and slots
 * and ticks are called directly. The tests then read back what the window shows: log lines,
 * buttons, titles, tree nodes and the questions it asked. Answers are used up in the order in
 * which the window asks, first the environment settings when it is built, then the router, then
 * streams and services. Where a tick would interfere, the process timer is stopped and
 * doProcessConnection is called by hand. The count of environment references shows whether
 * connection wrappers were released.
 */
#include "guitest.h"
#include "tablefixture.h"

#include "gateobjects/morvaenv.h"
#include "glintormain/glintorform.h"
#include "glintormain/guilistener.h"
#include "glintormain/imagelists.h"
#include "glintormain/objectnode.h"
#include "params/historyfile.h"
#include "glintortable/tableform.h"

#include <testing.h>

#include <QAction>
#include <QKeySequence>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>

#include <gmock/gmock.h>

#include <fstream>
#include <set>

using namespace glintor;
using namespace glintor::testing;

namespace {

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }

    // The answers must be in place before the form is built, since its constructor already asks
    // for the environment settings. Later questions of the same form take the answers that follow.
    std::unique_ptr<TGlintorForm> makeForm(std::deque<ParamsAnswer> answers)
    {
        prompt.answers = std::move(answers);
        return std::make_unique<TGlintorForm>(prompt.Prompt());
    }

    // Returns the lines with their time of day, including those a filter hides.
    std::vector<std::string> logLines(const TGlintorForm &form)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < form.LogList()->count(); ++i)
            lines.push_back(form.LogList()->item(i)->text().toStdString());
        return lines;
    }

    // The log line without its time of day.
    static std::string withoutTime(const std::string &line) { return line.substr(13); }

    // Both outlive the form, which is a local variable of each test and so is destroyed before the
    // fixture's members.
    WorkFolder folder;
    ScriptedPrompt prompt;
};

} // namespace

// With no router history the constructor asks exactly one question. The checks also pin down the
// idle state: the 250 ms timer, only Connect enabled, and no environment held as long as nothing
// is connected.
TEST_F(MainFormTest, StartSaysWhatToDoAndAsksForTheEnvironment)
{
    auto form = makeForm({ParamsAnswer{}});
    ASSERT_EQ(prompt.requests.size(), 1u) << "no router used before: nothing more is asked";
    EXPECT_EQ(prompt.requests[0].HistoryFile, "glintor_environment.cfg");
    EXPECT_EQ(prompt.requests[0].Caption, "Glintor: start");
    EXPECT_THAT(prompt.requests[0].Hint, ::testing::HasSubstr("Connect (Ctrl+K)"));
    EXPECT_EQ(prompt.requests[0].Example, "log=std");
    EXPECT_TRUE(prompt.requests[0].EmptyAllowed) << "empty keeps the library's defaults";
    EXPECT_FALSE(prompt.requests[0].WithOpenParams);
    EXPECT_TRUE(prompt.requests[0].CancelEnabled);
    EXPECT_EQ(tMorvaEnv::GetSettings(), "") << "an empty answer is kept too";
    EXPECT_EQ(form->windowTitle(), "Glintor");
    EXPECT_EQ(form->size(), QSize(505, 314));
    EXPECT_EQ(form->ProcessTimer()->interval(), 250);
    EXPECT_TRUE(form->ConnectBtn()->isEnabled());
    for (QAction *button : {form->AddStreamBtn(), form->AddSvcBtn(), form->DelBtn(), form->OpenTableBtn(),
                            form->SendTrsBtn(), form->OpenTableMenuItem(), form->SendMenuItem(),
                            form->DeleteMenuItem()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(form->ConnectBtn()->text(), "Connect");
    EXPECT_EQ(tMorvaEnv::RefCount(), 0u) << "no wrapper, no environment";
}

TEST_F(MainFormTest, StartOffersTheRecentRoutersWhenNoSessionConnects)
{
    // Written before the form is built, because the constructor decides from this history whether
    // to ask a second question, the one for a router.
    SaveHistoryFile(kConnectionHistory, {"w6tcp://127.0.0.1:9;app_name=a", "w6tcp://127.0.0.1:8;app_name=b"});
    auto form = makeForm({ParamsAnswer{}, ParamsAnswer{}});
    ASSERT_EQ(prompt.requests.size(), 2u);
    EXPECT_EQ(prompt.requests[1].HistoryFile, "glintor_connections.cfg");
    EXPECT_EQ(form->Connection(), nullptr) << "Cancel leaves the tool disconnected";
    EXPECT_EQ(form->ConnectBtn()->text(), "Connect");
}

TEST_F(MainFormTest, MenusQuitAboutAndSaveLog)
{
    auto form = makeForm({});
    form->show();
    EXPECT_EQ(form->QuitItem()->shortcut(), QKeySequence(QKeySequence::Quit));
    // The application version belongs to the whole process, so it is set back to empty after the
    // check and does not leak into later tests.
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    EXPECT_THAT(TGlintorForm::AboutText().toStdString(), ::testing::HasSubstr("Glintor 9.8.7"));
    QCoreApplication::setApplicationVersion(QString());

    form->AddLog(QStringLiteral("first"));
    form->AddErrorLog(QStringLiteral("Reply refused"));
    // This filter hides the error line. The saved file must hold both lines all the same, which
    // shows that saving goes by the list and not by what is visible.
    form->LogFilter()->setText(QStringLiteral("first"));
    ASSERT_TRUE(form->SaveLogTo(QStringLiteral("out.log")));
    std::ifstream file("out.log");
    std::vector<std::string> saved;
    for (std::string line; std::getline(file, line);)
        saved.push_back(withoutTime(line));
    EXPECT_THAT(saved, ::testing::ElementsAre("first", "Reply refused")) << "every line, not only those shown";
    // The error line was added last, so it is the last item. Its mark has to survive both
    // filtering and saving.
    const QListWidgetItem &error = *form->LogList()->item(form->LogList()->count() - 1);
    EXPECT_TRUE(TGlintorForm::IsErrorLine(error));
    EXPECT_FALSE(TGlintorForm::IsErrorLine(*form->LogList()->item(0)));

    form->QuitItem()->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(std::filesystem::exists(kSessionFile)) << "quitting saves the session like closing";
}

// A text is cut every 1024 characters: 2500 gives 1024 + 1024 + 452. The pieces carry the same
// time, so they can be recognised as one message.
TEST_F(MainFormTest, LongLogTextsAreCutIntoPiecesWithOneTime)
{
    auto form = makeForm({});
    form->AddLog(QString(2500, 'x'));
    const auto lines = logLines(*form);
    ASSERT_EQ(lines.size(), 3u);
    // Twelve characters of time and a blank make up the 13 that withoutTime cuts off. A change to
    // the time format must change that number too.
    const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d $");
    EXPECT_TRUE(stamp.match(QString::fromStdString(lines[0].substr(0, 13))).hasMatch()) << lines[0].substr(0, 13);
    for (const std::string &line : lines)
        EXPECT_EQ(line.substr(0, 13), lines[0].substr(0, 13));
    EXPECT_EQ(withoutTime(lines[0]).size(), 1024u);
    EXPECT_EQ(withoutTime(lines[1]).size(), 1024u);
    EXPECT_EQ(withoutTime(lines[2]).size(), 452u);

    // Empties the list so that the count below covers only the two edge cases, a text of exactly
    // one piece and an empty one.
    form->ClearLogMenuItemClick();
    form->AddLog(QString(1024, 'y'));
    form->AddLog(QString());
    EXPECT_EQ(form->LogList()->count(), 1) << "exactly 1024 gives one line, empty gives none";
}

TEST_F(MainFormTest, LogKeepsTheLast500Lines)
{
    auto form = makeForm({});
    for (int i = 0; i < 501; ++i)
        form->AddLogFmt("line %d", i);
    const auto lines = logLines(*form);
    ASSERT_EQ(lines.size(), 500u);
    EXPECT_EQ(withoutTime(lines.front()), "line 1");
    EXPECT_EQ(withoutTime(lines.back()), "line 500");
}

// Seven calls leave three lines. The two listener lines alternate, so a repeat is found even when
// another line stands between it and its first occurrence, as happens when a listener keeps
// reopening.
TEST_F(MainFormTest, RepeatedLinesAreCountedNotAdded)
{
    auto form = makeForm({});
    form->AddLog("other");
    for (int retry = 0; retry < 3; ++retry) {
        form->AddLog("Listener: X; replstate=AAAA");
        form->AddLog("Listener: X closed.");
    }
    const auto lines = logLines(*form);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(withoutTime(lines[0]), "other");
    EXPECT_EQ(withoutTime(lines[1]), "Listener: X; replstate=AAAA (3 times)");
    EXPECT_EQ(withoutTime(lines[2]), "Listener: X closed. (3 times)");
}

TEST_F(MainFormTest, LogFilterShowsOnlyTheLinesContainingItsText)
{
    auto form = makeForm({});
    form->AddLog("Listener: A opened");
    form->AddLog("Listener: B closed.");
    // Collects the lines that are not hidden, in list order and without their time.
    auto shown = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < form->LogList()->count(); ++i)
            if (!form->LogList()->item(i)->isHidden())
                out.push_back(withoutTime(form->LogList()->item(i)->text().toStdString()));
        return out;
    };
    form->LogFilter()->setText("b CLOSED");
    EXPECT_EQ(shown(), std::vector<std::string>{"Listener: B closed."}) << "in any case";
    // The repeat must stay hidden at its new place, and its count must not turn it into a new
    // line. The filter therefore has to be applied on every add and not only when its text
    // changes.
    form->AddLog("Listener: A opened");  // a repeat, moved to the end
    form->AddLog("Publisher: B closed."); // a new line that matches
    EXPECT_EQ(shown(), (std::vector<std::string>{"Listener: B closed.", "Publisher: B closed."}));
    form->LogFilter()->clear();
    // Three lines come from four adds: the second "Listener: A opened" was counted on the first
    // one.
    EXPECT_EQ(shown().size(), 3u);
    EXPECT_EQ(form->LogList()->count(), 3) << "the filter hides lines, it does not drop them";
}

TEST_F(MainFormTest, LogCopiesToTheClipboard)
{
    auto form = makeForm({});
    form->AddLog("first");
    form->AddLog("second");
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text makes it visible whether copying without a selection touches the clipboard.
    clipboard->setText("untouched");
    form->CopylineLogMenuItemClick();
    EXPECT_EQ(clipboard->text(), "untouched") << "no line selected";
    form->LogList()->setCurrentRow(0);
    form->CopylineLogMenuItemClick();
    EXPECT_EQ(withoutTime(clipboard->text().toStdString()), "first");
    // Copying the whole log keeps the times and ends each line with CR LF, the last one included.
    form->CopyLogMenuItemClick();
    const auto lines = logLines(*form);
    EXPECT_EQ(clipboard->text().toStdString(), lines[0] + "\r\n" + lines[1] + "\r\n");
}

TEST_F(MainFormTest, ConnectAndDisconnect)
{
    const std::string url = "w6tcp://127.0.0.1:9;app_name=glintor_test";
    auto form = makeForm({Answer("ini=none.ini;log=std"), Answer(url)});
    // With the timer stopped no tick can try to open the connection, so the checks see the state
    // right after connecting, though nothing has to listen at this address.
    form->ProcessTimer()->stop();
    // The same call connects when there is no connection and disconnects when there is one. The
    // second call further down therefore asks nothing and undoes each change checked here.
    form->doConnectDisconnect();
    ASSERT_EQ(prompt.requests.size(), 2u);
    EXPECT_EQ(prompt.requests[1].Caption, "Connect to a router");
    EXPECT_EQ(prompt.requests[1].HistoryFile, "glintor_connections.cfg");
    ASSERT_NE(form->Connection(), nullptr);
    EXPECT_EQ(form->windowTitle().toStdString(), "Glintor: " + url);
    EXPECT_EQ(withoutTime(logLines(*form).back()), "Connect: " + url);
    EXPECT_TRUE(form->AddStreamBtn()->isEnabled());
    EXPECT_TRUE(form->AddSvcBtn()->isEnabled());
    EXPECT_EQ(form->ConnectBtn()->text(), "Disconnect");
    EXPECT_EQ(form->ConnectBtnImage(), 1);
    // The connection wrapper holds the one reference to the environment. It is released on
    // disconnect, which brings the count back to 0.
    EXPECT_EQ(tMorvaEnv::RefCount(), 1u);

    form->doConnectDisconnect();
    EXPECT_EQ(form->Connection(), nullptr);
    EXPECT_EQ(form->windowTitle(), "Glintor");
    EXPECT_EQ(withoutTime(logLines(*form).back()), "Disconnect: " + url);
    EXPECT_FALSE(form->AddStreamBtn()->isEnabled());
    EXPECT_EQ(form->ConnectBtn()->text(), "Connect");
    EXPECT_EQ(form->ConnectBtnImage(), 0);
    EXPECT_EQ(tMorvaEnv::RefCount(), 0u) << "the environment closes with the last wrapper";
}

// The first answer goes to the constructor, the second to the connect question. A dialog left
// without an address must not even write a log line.
TEST_F(MainFormTest, CancelledConnectChangesNothing)
{
    auto form = makeForm({ParamsAnswer{}, ParamsAnswer{}});
    form->doConnectDisconnect();
    EXPECT_EQ(form->Connection(), nullptr);
    EXPECT_EQ(form->LogList()->count(), 0);
    EXPECT_FALSE(form->AddStreamBtn()->isEnabled());
}

TEST_F(MainFormTest, UnacceptedAddressIsRefusedWithAHint)
{
    // One address has a scheme of another system and one a scheme nobody knows. Each gets a form
    // of its own, so the second starts from a disconnected state with fresh answers.
    for (const char *url : {"nats://127.0.0.1:4222", "nosuch://x"}) {
        auto form = makeForm({Answer("log=std"), Answer(url)});
        form->ProcessTimer()->stop();
        std::string text;
        // Has to be set up before the call that shows the box, because a modal box would otherwise
        // block the test. The text is filled in by the time doConnectDisconnect returns.
        AnswerNextMessageBox(&text);
        form->doConnectDisconnect();
        EXPECT_EQ(form->Connection(), nullptr) << url << ": it does not look connected";
        EXPECT_FALSE(form->AddStreamBtn()->isEnabled()) << url;
        EXPECT_THAT(text, ::testing::StartsWith(std::string("Cannot connect to ") + url + ": 00020002 MV:UNSUPPORTED"));
        EXPECT_THAT(text, ::testing::HasSubstr("starts with w6tcp://")) << url;
        EXPECT_EQ(tMorvaEnv::RefCount(), 0u) << url;
    }
}

// Connecting only creates the connection object; the failure comes with the first tick. The stream
// added in between shows that the disconnect also clears the tree.
TEST_F(MainFormTest, ARefusedConnectionDisconnectsAtTheFirstTickAndShowsTheCode)
{
    // Nothing listens on port 1: the library's open fails at the first tick.
    const std::string url = "w6tcp://127.0.0.1:1;app_name=glintor_test";
    auto form = makeForm({Answer("log=std"), Answer(url), Answer("w6repl://DEMO_TRADES")});
    form->ProcessTimer()->stop();
    // Placed before connecting, so that the number of connect calls read at the end covers this
    // test's own attempt.
    w6test_reset();
    form->doConnectDisconnect();
    form->AddStreamBtnClick();
    ASSERT_EQ(form->ObjectTree()->topLevelItemCount(), 1);

    std::string text, title;
    AnswerNextMessageBox(&text, QMessageBox::Ok, &title);
    // One tick by hand does it all: it tries to open, fails, disconnects and shows the box. The
    // message gives the code in both notations, hexadecimal 6002 being 24578.
    form->doProcessConnection();
    EXPECT_EQ(form->Connection(), nullptr);
    EXPECT_EQ(form->ObjectTree()->topLevelItemCount(), 0);
    EXPECT_EQ(title, "Error");
    EXPECT_THAT(text, ::testing::StartsWith("Error (re)opening connection: 00006002 (24578) W6: connect failed"));
    EXPECT_THAT(text, ::testing::HasSubstr("check that it runs")) << "what the user can do";
    EXPECT_THAT(logLines(*form), ::testing::Contains(::testing::EndsWith("Disconnect: " + url)));
    EXPECT_EQ(form->ProcessTimer()->interval(), 250);
    EXPECT_FALSE(form->AddStreamBtn()->isEnabled());

    // Nothing is tried again behind the user's back.
    for (int tick = 0; tick < 3; ++tick)
        form->doProcessConnection();
    // Still one call after four ticks: with the connection gone, the later ticks have nothing to
    // open.
    EXPECT_EQ(w6test_calls("W6MQConnectEx2"), 1u);
}

namespace {

// A stream node with two tables below it, one of a stream and one marked as
// a service's, and a field node below the first; no library object opens.
struct TreeFixture {
    // Builds the nodes by hand, in the order plain table, service table, field. The tree owns the
    // stream node and each node owns its children, so the pointers kept here are plain references
    // that go stale once a node is deleted.
    explicit TreeFixture(TGlintorForm &form)
    {
        stream = new TObjectNode("w6repl://S", tiStream);
        form.ObjectTree()->addTopLevelItem(stream);
        // The null first argument means that there is no connection, so the listener can be fed by
        // hand.
        stream->SetObject(std::make_unique<TGuiListener>(nullptr, &form, form.ObjectTree(), stream, "", "w6repl://S"));
        for (bool service : {false, true}) {
            auto table = std::make_unique<TTableForm>();
            TTableLayout layout;
            layout.Name = service ? "svc" : "plain";
            table->Configure(layout);
            auto *node = new TObjectNode(QString::fromStdString(layout.Name), tiStreamTable);
            stream->addChild(node);
            // The table is placed before it is handed over, since the unique_ptr is empty after
            // the move. The service flag given here is what later enables sending for the node.
            table->Place({&form, nullptr, node, service, "S"});
            node->SetTable(std::move(table));
            (service ? serviceTable : streamTable) = node;
        }
        field = new TObjectNode("replID [i8] ", tiField);
        streamTable->addChild(field);
    }
    TObjectNode *stream, *streamTable = nullptr, *serviceTable = nullptr, *field;
};

} // namespace

TEST_F(MainFormTest, ButtonAndMenuRulesFollowTheNode)
{
    auto form = makeForm({Answer("log=std")});
    TreeFixture tree(*form);
    // The first flag tells whether the node has a popup menu, the others which commands are
    // enabled. Opening needs a table, sending a service's table, and deleting a top-level node.
    struct Case {
        const char *name;
        QTreeWidgetItem *node;
        bool menu, open, send, del;
    } cases[] = {
        {"stream", tree.stream, true, false, false, true},
        {"stream table", tree.streamTable, true, true, false, false},
        {"service table", tree.serviceTable, true, true, true, false},
        {"field", tree.field, false, false, false, false},
    };
    for (const Case &c : cases) {
        // Selecting the node is enough to update the tool bar; no click is needed.
        form->ObjectTree()->setCurrentItem(c.node);
        EXPECT_EQ(form->OpenTableBtn()->isEnabled(), c.open) << c.name;
        EXPECT_EQ(form->SendTrsBtn()->isEnabled(), c.send) << c.name;
        EXPECT_EQ(form->DelBtn()->isEnabled(), c.del) << c.name;
        if (!c.menu) {
            EXPECT_FALSE(form->PrepareTreePopup(c.node)) << c.name;
            continue;
        }
        // The selection is cleared first, so that the check below proves that preparing the popup
        // sets it.
        form->ObjectTree()->setCurrentItem(nullptr);
        ASSERT_TRUE(form->PrepareTreePopup(c.node)) << c.name;
        EXPECT_EQ(form->ObjectTree()->currentItem(), c.node) << c.name << ": the node becomes the selection";
        EXPECT_EQ(form->OpenTableMenuItem()->isEnabled(), c.open) << c.name;
        EXPECT_EQ(form->SendMenuItem()->isEnabled(), c.send) << c.name;
        EXPECT_EQ(form->DeleteMenuItem()->isEnabled(), c.del) << c.name;
    }
    form->ObjectTreeExit();
    EXPECT_FALSE(form->OpenTableBtn()->isEnabled());
    EXPECT_FALSE(form->SendTrsBtn()->isEnabled());
    EXPECT_FALSE(form->DelBtn()->isEnabled());
}

TEST_F(MainFormTest, CommandsOnNodes)
{
    auto form = makeForm({Answer("log=std")});
    TreeFixture tree(*form);
    TTableForm *table = TableOf(tree.streamTable);
    ASSERT_TRUE(form->PrepareTreePopup(tree.streamTable));
    // The menu item does not say which node is meant. The click acts on the node that
    // PrepareTreePopup was last called with.
    form->PopupMenuItemClick(form->OpenTableMenuItem());
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(table->windowTitle(), "S.plain [0]");
    table->showMinimized();
    form->ExecuteCommand(TCommand::OpenTable, tree.streamTable);
    EXPECT_FALSE(table->windowState() & Qt::WindowMinimized) << "Open table brings a minimized window back";

    // The Window menu lists the shown table windows and brings one back.
    emit form->WindowMenu()->aboutToShow();
    ASSERT_EQ(form->WindowMenu()->actions().size(), 1);
    EXPECT_EQ(form->WindowMenu()->actions()[0]->text(), "S.plain [0]");
    table->hide();
    form->WindowMenu()->actions()[0]->trigger();
    EXPECT_TRUE(table->isVisible());
    table->hide();
    emit form->WindowMenu()->aboutToShow();
    // With no table window shown, one disabled entry takes the place of the list.
    ASSERT_EQ(form->WindowMenu()->actions().size(), 1);
    EXPECT_FALSE(form->WindowMenu()->actions()[0]->isEnabled()) << "no table window open";

    // A menu prepared for a node that is gone meanwhile does nothing.
    ASSERT_TRUE(form->PrepareTreePopup(tree.field->parent()));
    // A QPointer turns null when its object is destroyed, whereas the raw pointer must not be used
    // after the delete.
    QPointer<TTableForm> watched(table);
    form->ExecuteCommand(TCommand::Delete, tree.stream);
    EXPECT_EQ(form->ObjectTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(watched.isNull()) << "the table window went with its stream";
    form->PopupMenuItemClick(form->OpenTableMenuItem());
    EXPECT_FALSE(form->DelBtn()->isEnabled());
}

TEST_F(MainFormTest, StatusBarShowsTheSelectedStreamsRateAndLag)
{
    auto form = makeForm({Answer("log=std")});
    form->ProcessTimer()->stop();
    TreeFixture tree(*form);
    // The field lies two levels below the stream, so the status bar has to walk up the tree to
    // find whose rate to show.
    form->ObjectTree()->setCurrentItem(tree.field);
    auto *status = form->statusBar()->findChild<QLabel *>();
    ASSERT_NE(status, nullptr);
    form->doProcessConnection();
    EXPECT_THAT(status->text().toStdString(), ::testing::StartsWith("Not connected  |  S: connecting, 0 records/s, no record yet"))
        << "a node below a stream selects the stream";
    mv_msg_repldata_t record{};
    record.type = MV_MSG_REPLDATA;
    record.msg_index = static_cast<size_t>(-1);
    // Going through a void pointer lets the record be passed as the general message type that the
    // handler takes.
    const void *head = &record;
    for (int i = 0; i < 30; ++i)
        StreamOf(tree.stream)->HandleMessage(*static_cast<const mv_msg_t *>(head));
    // More than a second passes before the next tick, so that the rate is worked out over a real
    // span of time. The exact rate depends on timing, which is why the pattern accepts any number.
    QTest::qWait(1100);
    form->doProcessConnection();
    EXPECT_THAT(status->text().toStdString(), ::testing::MatchesRegex(".*S: connecting, [0-9]+ records/s, last record [0-9.]+ s ago"));
    // The leading blank matters: "30 records/s" contains "0 records/s" but not " 0 records/s", so
    // only a rate of exactly zero fails.
    EXPECT_THAT(status->text().toStdString(), ::testing::Not(::testing::HasSubstr(" 0 records/s")));
}

// The tooltip must be the action's text followed by its key in brackets. Both sides use the
// platform's own spelling of the key, so the check holds on each platform. The set drops
// duplicates, so six entries for six actions mean that no key is used twice.
TEST_F(MainFormTest, EveryToolBarActionHasAShortcutNamedInItsTooltip)
{
    auto form = makeForm({Answer("log=std")});
    std::set<QString> keys;
    for (QAction *action : {form->ConnectBtn(), form->AddStreamBtn(), form->AddSvcBtn(), form->DelBtn(),
                            form->OpenTableBtn(), form->SendTrsBtn()}) {
        const QString key = action->shortcut().toString(QKeySequence::NativeText);
        EXPECT_FALSE(key.isEmpty()) << action->text().toStdString();
        EXPECT_EQ(action->toolTip(), action->text() + " (" + key + ")");
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 6u) << "no two actions share a key";
}

TEST_F(MainFormTest, AddStreamAndServiceNodes)
{
    // Four answers for four questions: environment, router, stream and service. Only the stream's
    // answer carries open parameters, which must arrive at its listener unchanged.
    auto form = makeForm({Answer("log=std"), Answer("w6tcp://127.0.0.1:9;app_name=t"),
                          Answer("w6repl://DEMO_TRADES", "mode=online"), Answer("w6mq://demo_orders")});
    // Without ticks nothing is opened, so the nodes can be checked as they were added.
    form->ProcessTimer()->stop();
    form->doConnectDisconnect();
    form->AddStreamBtnClick();
    form->AddSvcBtnClick();
    ASSERT_EQ(prompt.requests.size(), 4u);
    EXPECT_EQ(prompt.requests[2].Caption, "Add a stream");
    EXPECT_EQ(prompt.requests[2].DefaultScheme, "w6repl://");
    EXPECT_EQ(prompt.requests[2].HistoryFile, "glintor_streams.cfg");
    EXPECT_TRUE(prompt.requests[2].WithOpenParams);
    EXPECT_EQ(prompt.requests[3].Caption, "Add a service");
    EXPECT_EQ(prompt.requests[3].DefaultScheme, "w6mq://");
    EXPECT_EQ(prompt.requests[3].HistoryFile, "glintor_publishers.cfg");
    ASSERT_EQ(form->ObjectTree()->topLevelItemCount(), 2);
    QTreeWidgetItem *stream = form->ObjectTree()->topLevelItem(0);
    QTreeWidgetItem *service = form->ObjectTree()->topLevelItem(1);
    EXPECT_EQ(stream->text(0), "w6repl://DEMO_TRADES");
    EXPECT_EQ(stream->data(0, Qt::UserRole).toInt(), 1);
    EXPECT_EQ(service->data(0, Qt::UserRole).toInt(), 13);
    ASSERT_NE(StreamOf(stream), nullptr);
    EXPECT_EQ(StreamOf(stream)->OpenParams(), "mode=online");
    EXPECT_NE(ServiceOf(service), nullptr);

    // Disconnecting removes the stream and the service with the connection. A wrapper left behind
    // would keep the reference count above 0.
    form->doConnectDisconnect();
    EXPECT_EQ(form->ObjectTree()->topLevelItemCount(), 0);
    EXPECT_EQ(tMorvaEnv::RefCount(), 0u);
}
