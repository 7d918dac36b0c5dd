// A service's sent transactions against a real router and the demo feed:
// each request shows its result (accepted, rejected with the reply's text,
// timed out), the bad ones in red; and a send while the router is away is
// refused at once with the reason instead of being posted into nothing.
#include "livefixture.h"
#include "glintormain/guipublisher.h"
#include "glintorsendtrsform/floatspinedit.h"
#include "glintorsendtrsform/int64spinedit.h"
#include "glintorsendtrsform/sendtrsform.h"
#include "glintorsendtrsform/sentform.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <gmock/gmock.h>

using namespace glintor;
using namespace glintor::testing;

namespace {

// Brings up the demo stream and the service before each test, so that the bodies start with a
// filled `service` node and its `publisher`.
class SentLiveTest : public LiveTest {
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the steps below would run on a fixture that is half set up.
        if (HasFatalFailure())
            return;
        // The service's scheme is in the router once the feed's streams are.
        QTreeWidgetItem *stream = addStream("w6repl://DEMO_TRADES");
        ASSERT_TRUE(runUntil([&] { return table(stream, "orders") != nullptr; }));
        service = addService("w6mq://demo_orders");
        ASSERT_TRUE(runUntil([&] { return table(service, "AddOrder") != nullptr; }));
        // Taken only once AddOrder has appeared under the service, which both tests need in order
        // to send.
        publisher = ServiceOf(service);
    }

    // Sends an AddOrder for `isin` through the send window.
    void sendAddOrder(const std::string &isin)
    {
        // Registered before the send is triggered, because the window is modal and the trigger
        // does not return until it closes. The callback fills the editors by type and field number
        // and then clicks OK.
        WhenModalOpens([isin](QWidget *modal) {
            auto *dialog = qobject_cast<TSendTrsForm *>(modal);
            ASSERT_NE(dialog, nullptr);
            for (QWidget *editor : dialog->Editors()) {
                // Field 0 gets the isin, the one value the tests vary; the others are fixed, so a
                // different result comes from the isin or from the state of the service.
                const int field = editor->property("tag").toInt();
                if (auto *text = qobject_cast<QLineEdit *>(editor))
                    text->setText(field == 0 ? QString::fromStdString(isin) : QStringLiteral("sent_test"));
                else if (auto *integer = qobject_cast<TInt64SpinEdit *>(editor))
                    integer->SetValue(field == 1 ? 1 : 7);
                else if (auto *decimal = qobject_cast<TFloatSpinEdit *>(editor))
                    decimal->SetValue(100.25);
            }
            dialog->OKBtn()->click();
        });
        // The send action works on the tree's current item, so the AddOrder node has to be
        // selected first.
        form->ObjectTree()->setCurrentItem(table(service, "AddOrder")->Node());
        form->SendTrsBtn()->trigger();
    }

    // True once exactly `count` requests are listed and none is still waiting. The count is needed
    // as well, because none_of also holds for an empty list or one that lacks the newest request.
    bool settled(size_t count) const
    {
        const auto &sent = publisher->Requests().Sent();
        return sent.size() == count && std::none_of(sent.begin(), sent.end(), [](const TSentEntry &entry) {
                   return entry.Result == TSentResult::Waiting;
               });
    }

    QTreeWidgetItem *service = nullptr;
    TGuiPublisher *publisher = nullptr;
};

TEST_F(SentLiveTest, EachRequestShowsItsResultAndTheBadOnesAreRed)
{
    sendAddOrder("DEMO00000001");
    sendAddOrder("NOSUCH");
    // Both replies must be in before the feed stops, or a request still waiting would time out
    // instead of being accepted or rejected.
    ASSERT_TRUE(runUntil([&] { return settled(2); }));
    // Nobody serves the service any more: the third one times out at once.
    ASSERT_TRUE(feed.stop());
    // The same isin as the accepted request, so only the stopped feed can explain the different
    // result.
    sendAddOrder("DEMO00000001");
    ASSERT_TRUE(runUntil([&] { return settled(3); }));

    // Prepares the menu for this node; the item's enabled state is checked after that, then it is
    // triggered to open the window.
    ASSERT_TRUE(form->PrepareTreePopup(service));
    ASSERT_TRUE(form->SentMenuItem()->isEnabled());
    form->SentMenuItem()->trigger();
    TSentForm *window = publisher->SentForm();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    QTableWidget *rows = window->Table();
    ASSERT_EQ(rows->rowCount(), 3);
    struct Expected {
        const char *result;
        const char *text;
        bool red;
    };
    const Expected expected[] = {
        {"accepted", "message=accepted", false},
        {"rejected", "message=unknown instrument", true},
        {"timed out", "nobody serves the service", true},
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Rows stand in the order of sending and are numbered from 1, so row 0 shows number 1 and
        // matches expected[0].
        EXPECT_EQ(rows->item(row, TSentForm::ColNumber)->text().toInt(), row + 1);
        EXPECT_EQ(rows->item(row, TSentForm::ColMessage)->text(), "AddOrder");
        EXPECT_EQ(rows->item(row, TSentForm::ColResult)->text().toStdString(), expected[row].result);
        EXPECT_THAT(rows->item(row, TSentForm::ColText)->text().toStdString(), ::testing::HasSubstr(expected[row].text));
        // Reads the colour from the result cell and compares it exactly; another shade of red
        // would count as not red.
        const bool red = rows->item(row, TSentForm::ColResult)->foreground().color() == QColor(200, 0, 0);
        EXPECT_EQ(red, expected[row].red);
    }
}

TEST_F(SentLiveTest, SendWhileTheRouterIsAwayIsRefusedAtOnceWithTheReason)
{
    // Waits for the link to be up first, so that the disconnected phase awaited below is the
    // effect of killing the router.
    ASSERT_TRUE(runUntil([&] { return publisher->Status().Phase() == TObjectPhase::Online; }));
    server.kill();
    ASSERT_TRUE(runUntil([&] { return publisher->Status().Phase() == TObjectPhase::Disconnected; }, 5000))
        << publisher->Status().Text(TObjectStatus::Clock::now());
    EXPECT_THAT(service->toolTip(0).toStdString(), ::testing::StartsWith("disconnected since "));

    std::string text, title;
    // Set up before the trigger because the message box blocks it; the box's text and title are
    // copied into the two strings for the checks below.
    AnswerNextMessageBox(&text, QMessageBox::Ok, &title);
    form->ObjectTree()->setCurrentItem(table(service, "AddOrder")->Node());
    form->SendTrsBtn()->trigger();
    EXPECT_EQ(title, "Not sent");
    EXPECT_EQ(text, "Send transaction: AddOrder not sent: there is no link to the router now.");
    EXPECT_TRUE(publisher->Requests().Sent().empty()) << "nothing was posted";
    EXPECT_EQ(table(service, "AddOrder")->Records().Count(), 0u) << "no row for a message never sent";
    const std::vector<std::string> lines = log();
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("not sent: there is no link to the router now")));
    // No line may report a result code either, since that would mean a send was attempted after
    // all.
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("; result: 0x"))));
}

} // namespace
