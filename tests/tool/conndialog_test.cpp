/*
 * Drives the real parameters dialog through EditParams and checks both the answer it returns and
 * what it leaves in the history file. A test saves a history, hands `run` a function that works
 * the widgets and closes the dialog, then reads the answer and the file back. The history file is
 * the state that runs within one test share, so an entry stored by one run is there for the next.
 * The last test opens no dialog and checks the reordering of entries alone.
 */
#include "guitest.h"

#include "glintorconndialog/connstringdialog.h"
#include "params/historyfile.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>

using namespace glintor;
using namespace glintor::testing;
using ::testing::ElementsAre;

namespace {

class ParamsDialogTest : public ::testing::Test {
protected:
    // Widgets cannot be built without an application object, so this has to come before the test
    // body opens a dialog.
    void SetUp() override { app(); }

    // Shows the dialog through EditParams and, once it is up, lets `act`
    // fill and close it.
    ParamsAnswer run(const ParamsRequest &request, std::function<void(TConnStringDialog &)> act)
    {
        // The action is registered first because EditParams does not return until the dialog
        // closes, so code placed after it could not fill the widgets. `act` therefore has to end
        // the dialog itself, or the test hangs.
        WhenModalOpens([act](QWidget *modal) { act(*qobject_cast<TConnStringDialog *>(modal)); });
        return EditParams(request);
    }

    // Every test gets a fixture of its own and with it a new WorkFolder, so tests can save
    // histories under the same fixed names.
    WorkFolder folder;
};

const ParamsRequest kStream{kStreamHistory, "Set stream parameters", true, true};

} // namespace

TEST_F(ParamsDialogTest, ConfirmedStringMovesToTheTopInItsNewCase)
{
    SaveHistoryFile(kStreamHistory, {"A", "B", "C"});
    const ParamsAnswer answer = run(kStream, [](TConnStringDialog &d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Set stream parameters");
        EXPECT_EQ(d.ParamsCombo()->currentText().toStdString(), "A") << "most recent string stands in the box";
        EXPECT_EQ(d.ParamsCombo()->count(), 3);
        // Differs from the stored B in case alone, so it must replace that entry: A, B, C becomes
        // b, A, C and not a list of four.
        d.ParamsCombo()->setEditText("b");
        d.OpenEdit()->setText("mode=online");
        // The box loses focus before OK, as it does when the user clicks.
        emit d.ParamsCombo()->lineEdit()->editingFinished();
        d.OKBtn()->click();
    });
    EXPECT_EQ(answer.Params, "b");
    EXPECT_EQ(answer.OpenParams, "mode=online");
    EXPECT_THAT(LoadHistoryFile(kStreamHistory), ElementsAre("b", "A", "C")) << "open parameters are not stored";
}

TEST_F(ParamsDialogTest, EmptyBoxIsRefusedAndCancelChangesNothing)
{
    SaveHistoryFile(kStreamHistory, {"A"});
    // Taken after the save, so that even a rewrite with the same contents can show as a newer
    // time, which comparing the entries would miss.
    const auto before = std::filesystem::last_write_time(kStreamHistory);
    ParamsAnswer answer = run(kStream, [](TConnStringDialog &d) {
        d.ParamsCombo()->setEditText("");
        d.OpenEdit()->setText("x=1");
        d.OKBtn()->click();
        EXPECT_TRUE(d.isVisible()) << "an empty entry does not close the dialog";
        EXPECT_FALSE(d.ProblemLbl()->isHidden());
        // The refusal keeps the dialog open, so it still has to be cancelled for EditParams to
        // return.
        d.CancelBtn()->click();
    });
    EXPECT_EQ(answer.Params, "");
    EXPECT_EQ(answer.OpenParams, "");
    // This time the box holds text, so it is Cancel that must keep it out of the answer and the
    // file.
    answer = run(kStream, [](TConnStringDialog &d) {
        d.ParamsCombo()->setEditText("new");
        d.CancelBtn()->click();
    });
    EXPECT_EQ(answer.Params, "");
    EXPECT_EQ(std::filesystem::last_write_time(kStreamHistory), before);
    EXPECT_THAT(LoadHistoryFile(kStreamHistory), ElementsAre("A"));
}

TEST_F(ParamsDialogTest, StartDialogHasCancelButNoOpenParameters)
{
    const ParamsAnswer answer = run(EnvironmentRequest(), [](TConnStringDialog &d) {
        EXPECT_TRUE(d.CancelBtn()->isEnabled());
        EXPECT_FALSE(d.OpenEdit()->isEnabled());
        EXPECT_FALSE(d.OpenLbl()->isEnabled());
        EXPECT_EQ(d.ParamsCombo()->currentText(), QString()) << "no history";
        d.CancelBtn()->click();
    });
    EXPECT_EQ(answer.Params, "");
    // Cancelling with no history must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(kEnvironmentHistory));
}

TEST_F(ParamsDialogTest, EachQuestionShowsAnExampleAndRefusesWhatItCannotUse)
{
    struct Case {
        ParamsRequest request;
        const char *typed;
        const char *problem; // part of the reason shown; null when accepted
        const char *answer;
    };
    // The rows run in order and share history files. The first two store into the stream history,
    // where the later one lands on top, and the refused rows add nothing; that gives the two
    // entries expected after the loop.
    const Case cases[] = {
        {ObjectRequest(false), "DEMO_TRADES", nullptr, "w6repl://DEMO_TRADES"},
        {ObjectRequest(false), "  w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK ", nullptr,
         "w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK"},
        {ObjectRequest(true), "demo_orders", nullptr, "w6mq://demo_orders"},
        {ObjectRequest(false), "", "for example w6repl://DEMO_TRADES", nullptr},
        {ConnectionRequest(), "nats://127.0.0.1:4222", "starts with w6tcp://", nullptr},
        {ConnectionRequest(), "127.0.0.1:4222", "starts with w6tcp://", nullptr},
        {ConnectionRequest(), "", "Nothing typed", nullptr},
        {ConnectionRequest(), "w6tcp://127.0.0.1:4222", nullptr, "w6tcp://127.0.0.1:4222"},
        {EnvironmentRequest(), "", nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.Caption + " / '" + c.typed + "'");
        // Stays empty when OK closes the dialog, so an empty value after the run means the text
        // was accepted.
        std::string problem, placeholder;
        bool labelsFit = true;
        const ParamsAnswer answer = run(c.request, [&](TConnStringDialog &d) {
            placeholder = d.ParamsCombo()->lineEdit()->placeholderText().toStdString();
            // Measured while the dialog is up, since visibility says nothing once it has closed. A
            // label narrower than its size hint would have its text cut.
            labelsFit = d.OpenLbl()->width() >= d.OpenLbl()->sizeHint().width() && d.HintLbl()->isVisible() &&
                        !d.HintLbl()->text().isEmpty();
            d.ParamsCombo()->setEditText(QString::fromLatin1(c.typed));
            d.OKBtn()->click();
            // An accepted text has already closed the dialog, which leaves no reason to read and
            // nothing to cancel.
            if (!d.isVisible())
                return;
            problem = d.ProblemLbl()->text().toStdString();
            // Typing again drops the old reason at once.
            d.ParamsCombo()->setEditText(QStringLiteral("x"));
            EXPECT_TRUE(d.ProblemLbl()->isHidden());
            d.CancelBtn()->click();
        });
        EXPECT_EQ(placeholder, c.request.Example);
        EXPECT_TRUE(labelsFit) << "the hint shows and no label is cut";
        // Refused rows carry a null `answer`, so that field may be compared in the accepting
        // branch alone.
        if (c.problem) {
            EXPECT_THAT(problem, ::testing::HasSubstr(c.problem));
            EXPECT_EQ(answer.Params, "");
        } else {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(answer.Params, c.answer);
        }
    }
    EXPECT_THAT(LoadHistoryFile(kStreamHistory),
                ElementsAre("w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK", "w6repl://DEMO_TRADES"))
        << "the history keeps the full address";
}

TEST_F(ParamsDialogTest, UnwritableHistoryRaisesAfterReadingAndKeepsTheFile)
{
    SaveHistoryFile(kStreamHistory, {"A"});
    // A directory that already holds the name ending in .tmp gets in the way of saving the new
    // list, so the write fails while the history file itself stays readable.
    std::filesystem::create_directory(std::string(kStreamHistory) + ".tmp");
    EXPECT_THROW(run(kStream,
                     [](TConnStringDialog &d) {
                         d.ParamsCombo()->setEditText("B");
                         d.OKBtn()->click();
                     }),
                 HistoryWriteError);
    EXPECT_THAT(LoadHistoryFile(kStreamHistory), ElementsAre("A"));
}

TEST_F(ParamsDialogTest, DeleteTakesTheEntryOutOfTheListAndTheFile)
{
    SaveHistoryFile(kStream.HistoryFile, {"A", "B", "C"});
    run(kStream, [](TConnStringDialog &d) {
        // Finds the stored B although the case differs.
        d.ParamsCombo()->setEditText("b");
        d.DeleteBtn()->click();
        EXPECT_EQ(d.ParamsCombo()->count(), 2);
        EXPECT_EQ(d.ParamsCombo()->currentText().toStdString(), "A");
        d.CancelBtn()->click();
    });
    // The removal reaches the file even though the dialog was then cancelled: Cancel does not
    // bring a deleted entry back.
    EXPECT_THAT(LoadHistoryFile(kStream.HistoryFile), ElementsAre("A", "C"));
}

TEST_F(ParamsDialogTest, EntriesThatWorkedComeFirst)
{
    struct Case {
        const char *entry;
        bool worked;
        std::vector<std::string> after;
    } cases[] = {
        {"c", true, {"C", "A", "B"}},   // found ignoring case, kept as written
        {"A", false, {"C", "B", "A"}},  // a failure goes below the rest
        {"A", false, {"C", "B", "A"}},
        {"Z", true, {"C", "B", "A"}},   // not in the history: nothing added
    };
    SaveHistoryFile(kConnectionHistory, {"A", "B", "C"});
    // The list carries over from row to row: A, B, C becomes C, A, B when c works, then C, B, A
    // when A fails. A second failure finds A already at the bottom.
    for (const Case &c : cases) {
        MarkHistoryEntry(kConnectionHistory, c.entry, c.worked);
        EXPECT_EQ(LoadHistoryFile(kConnectionHistory), c.after) << c.entry << " " << c.worked;
    }
}
