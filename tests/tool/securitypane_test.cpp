// The connect dialog's login and TLS fields: they show what the chosen
// address says, write what the user sets into the answer, leave an address
// they did not change as it was, and offer an example and a file picker
// where a file is asked for.
#include "guitest.h"

#include "glintorconndialog/connstringdialog.h"
#include "glintorconndialog/securitypane.h"
#include "params/historyfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gmock/gmock.h>

using namespace glintor;
using namespace glintor::testing;

namespace {

// Each test puts addresses into the connection history, lets run() open the dialog on them, and
// compares the returned answer or the reloaded history with what the callback did.
class SecurityPaneTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }

    // The callback is registered first because EditParams does not return until the dialog closes,
    // so `act` must end by clicking OK or Cancel. A failed ASSERT leaves only the lambda, and
    // `act` is then skipped.
    ParamsAnswer run(std::function<void(TConnStringDialog &, TSecurityPane &)> act)
    {
        WhenModalOpens([act](QWidget *modal) {
            auto *dialog = qobject_cast<TConnStringDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            ASSERT_NE(dialog->SecurityPane(), nullptr) << "a router address offers the fields";
            act(*dialog, *dialog->SecurityPane());
        });
        return EditParams(ConnectionRequest());
    }

    WorkFolder folder;
};

TEST_F(SecurityPaneTest, FieldsShowTheAddressAndWriteIntoTheAnswer)
{
    SaveHistoryFile(kConnectionHistory, {"w6tcp://h:1;app_name=g;user=old;tls=1;tls_ca=/etc/ca.pem", "w6tcp://h:2"});
    const ParamsAnswer answer = run([](TConnStringDialog &d, TSecurityPane &pane) {
        EXPECT_EQ(pane.Field("user")->text(), "old");
        EXPECT_TRUE(pane.TlsCheck()->isChecked());
        EXPECT_EQ(pane.Field("tls_ca")->text(), "/etc/ca.pem");
        // Another entry of the history: the fields follow it.
        d.ParamsCombo()->setCurrentIndex(1);
        // The second address has neither user nor tls, so the values of the first must be cleared,
        // not merely left unset.
        EXPECT_EQ(pane.Field("user")->text(), "");
        EXPECT_FALSE(pane.TlsCheck()->isChecked());

        pane.Field("user")->setText("reader");
        pane.TlsCheck()->setChecked(true);
        pane.Field("tls_cert")->setText("/k/client.pem");
        pane.Field("tls_key")->setText("/k/client-key.pem");
        // The semicolon separates an address's parameters, so this path has to come back in
        // quotes, while the plain paths stay unquoted.
        pane.Field("nkey_seed")->setText("/k/my seed;1.nk");
        d.OKBtn()->click();
    });
    // Built on the second address alone: app_name and tls_ca of the first must not leak in.
    EXPECT_EQ(answer.Params, "w6tcp://h:2;user=reader;tls=1;tls_cert=/k/client.pem;tls_key=/k/client-key.pem;"
                             "nkey_seed=\"/k/my seed;1.nk\"");
}

TEST_F(SecurityPaneTest, AnAddressWhoseFieldsWereLeftAloneStaysAsItWas)
{
    const std::string kept = "w6tcp://h:1;tls=1;creds=/c/reader.creds;app_name=g";
    SaveHistoryFile(kConnectionHistory, {kept});
    const ParamsAnswer answer = run([](TConnStringDialog &d, TSecurityPane &) { d.OKBtn()->click(); });
    EXPECT_EQ(answer.Params, kept);
    EXPECT_THAT(LoadHistoryFile(kConnectionHistory), ::testing::ElementsAre(kept)) << "no second entry";
}

TEST_F(SecurityPaneTest, EveryFieldSaysWhatItExpectsAndFilesHaveAPicker)
{
    run([](TConnStringDialog &d, TSecurityPane &pane) {
        for (const std::string &key : TSecurityPane::Keys()) {
            SCOPED_TRACE(key);
            if (key == "tls") {
                EXPECT_FALSE(pane.TlsCheck()->text().isEmpty());
                continue;
            }
            EXPECT_THAT(pane.Field(key)->placeholderText().toStdString(), ::testing::HasSubstr("e.g. "));
            // Comparing two booleans checks both directions: a file field without a picker fails,
            // and so does a user field with one.
            EXPECT_EQ(pane.Picker(key) != nullptr, key != "user");
        }
        EXPECT_EQ(pane.Field("PASSWORD"), nullptr) << "no password is typed into a window";
        d.CancelBtn()->click();
    });
}

TEST_F(SecurityPaneTest, AValueAnAddressCannotCarryKeepsTheDialogOpenWithTheReason)
{
    SaveHistoryFile(kConnectionHistory, {"w6tcp://h:1"});
    const ParamsAnswer answer = run([](TConnStringDialog &d, TSecurityPane &pane) {
        // Quotes would protect the semicolon, as with nkey_seed above, but this value holds a
        // quote as well, so OK must refuse it.
        pane.Field("creds")->setText("/a;\"b");
        d.OKBtn()->click();
        // The dialog has to survive the refused OK, since the same callback then corrects the
        // field and clicks again.
        EXPECT_TRUE(d.isVisible());
        EXPECT_THAT(d.ProblemLbl()->text().toStdString(), ::testing::HasSubstr("creds holds both"));
        pane.Field("creds")->setText("/a/b.creds");
        d.OKBtn()->click();
    });
    EXPECT_EQ(answer.Params, "w6tcp://h:1;creds=/a/b.creds");
}

} // namespace
