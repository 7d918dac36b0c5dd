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
    void SetUp() override { app(); }

    // Shows the dialog through EditParams and, once it is up, lets `act`
    // fill and close it.
    ParamsAnswer run(const ParamsRequest &request, std::function<void(TConnStringDialog &)> act)
    {
        WhenModalOpens([act](QWidget *modal) { act(*qobject_cast<TConnStringDialog *>(modal)); });
        return EditParams(request);
    }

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

TEST_F(ParamsDialogTest, EmptyBoxAndCancelChangeNothing)
{
    SaveHistoryFile(kStreamHistory, {"A"});
    const auto before = std::filesystem::last_write_time(kStreamHistory);
    ParamsAnswer answer = run(kStream, [](TConnStringDialog &d) {
        d.ParamsCombo()->setEditText("");
        d.OpenEdit()->setText("x=1");
        d.OKBtn()->click();
    });
    EXPECT_EQ(answer.Params, "");
    EXPECT_EQ(answer.OpenParams, "");
    answer = run(kStream, [](TConnStringDialog &d) {
        d.ParamsCombo()->setEditText("new");
        d.CancelBtn()->click();
    });
    EXPECT_EQ(answer.Params, "");
    EXPECT_EQ(std::filesystem::last_write_time(kStreamHistory), before);
    EXPECT_THAT(LoadHistoryFile(kStreamHistory), ElementsAre("A"));
}

TEST_F(ParamsDialogTest, EnvironmentDialogHasNoCancelNorOpenParameters)
{
    const ParamsAnswer answer = run({kEnvironmentHistory, "Set environment parameters", false, false},
                                    [](TConnStringDialog &d) {
                                        EXPECT_FALSE(d.CancelBtn()->isEnabled());
                                        EXPECT_FALSE(d.OpenEdit()->isEnabled());
                                        EXPECT_FALSE(d.OpenLbl()->isEnabled());
                                        EXPECT_EQ(d.ParamsCombo()->currentText(), QString()) << "no history";
                                        // Closing the window is still a way out.
                                        d.reject();
                                    });
    EXPECT_EQ(answer.Params, "");
    EXPECT_FALSE(std::filesystem::exists(kEnvironmentHistory));
}

TEST_F(ParamsDialogTest, UnwritableHistoryRaisesAfterReadingAndKeepsTheFile)
{
    SaveHistoryFile(kStreamHistory, {"A"});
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
        d.ParamsCombo()->setEditText("b");
        d.DeleteBtn()->click();
        EXPECT_EQ(d.ParamsCombo()->count(), 2);
        EXPECT_EQ(d.ParamsCombo()->currentText().toStdString(), "A");
        d.CancelBtn()->click();
    });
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
    for (const Case &c : cases) {
        MarkHistoryEntry(kConnectionHistory, c.entry, c.worked);
        EXPECT_EQ(LoadHistoryFile(kConnectionHistory), c.after) << c.entry << " " << c.worked;
    }
}
