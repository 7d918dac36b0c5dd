// Glintor on the offscreen platform against a real router and the demo
// feed: the feed coming back under a new life number empties the stream's
// tables; history files and CSV files that cannot be written (a full disk,
// a folder in the way) give the error the user is meant to see and break
// nothing else; and the connection's password shows in no window, log line
// or file.
#include "tool/guitest.h"
#include "tool/run_until.h"

#include "support/feed_process.h"
#include "support/nats_server.h"

#include "glintorconndialog/connstringdialog.h"
#include "glintormain/glintorform.h"
#include "glintormain/loginsecret.h"
#include "glintormain/objectnode.h"
#include "glintortable/tableform.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

using namespace glintor;
using namespace glintor::testing;

namespace reliability_test {
namespace {

// Files of this process may grow to `bytes` only: a write past it fails
// with EFBIG, as on a full disk.  Undone when the object goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Reads the next message box that opens (other modal windows, such as the
// parameter dialog, are left alone) and closes it with OK.
void WhenMessageBoxOpens(std::string *text, std::string *title)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, text, title] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box && ++*tries < 1000)
            return;
        timer->stop();
        timer->deleteLater();
        if (!box)
            return;
        *text = box->text().toStdString();
        *title = box->windowTitle().toStdString();
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    });
    timer->start(10);
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parameter prompt: the environment is answered at once, every other
// question goes through the real dialog (with its history file), where the
// test types `next` and presses OK.
class TypingPrompt {
public:
    ParamsPrompt Prompt()
    {
        return [this](const ParamsRequest &request) {
            if (request.HistoryFile == "glintor_environment.cfg")
                return ParamsAnswer{"subsystems=mq,replclient;log=std", ""};
            const std::string text = next;
            WhenModalOpens([text](QWidget *modal) {
                auto *dialog = qobject_cast<TConnStringDialog *>(modal);
                if (!dialog) {
                    ADD_FAILURE() << "no parameter dialog";
                    if (auto *other = qobject_cast<QDialog *>(modal))
                        other->reject();
                    return;
                }
                dialog->ParamsCombo()->setEditText(QString::fromStdString(text));
                dialog->OKBtn()->click();
            });
            return EditParams(request, nullptr);
        };
    }
    std::string next;
};

class GlintorFaultsTest : public ::testing::Test {
protected:
    explicit GlintorFaultsTest(std::string token = {}) : server(std::move(token)) {}

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.logText();
        ASSERT_TRUE(feed.start(W6FEED_PATH, feedUrl(), {"--rate", "100", "--quiet"}));
        form = std::make_unique<TGlintorForm>(prompt.Prompt());
    }

    virtual std::string feedUrl() const { return server.url(); }
    std::string connectionUrl() const
    {
        return "w6tcp://127.0.0.1:" + std::to_string(server.port()) + ";app_name=glintor_faults";
    }

    void connect(const std::string &url)
    {
        prompt.next = url;
        form->doConnectDisconnect();
        ASSERT_NE(form->Connection(), nullptr);
    }

    QTreeWidgetItem *addStream(const std::string &url)
    {
        const int before = form->ObjectTree()->topLevelItemCount();
        prompt.next = url;
        form->AddStreamBtnClick();
        if (form->ObjectTree()->topLevelItemCount() == before)
            return nullptr;
        return form->ObjectTree()->topLevelItem(before);
    }

    template <typename Condition>
    bool runUntil(Condition done, int ms = 30000)
    {
        return glintor::testing::RunUntil(done, ms);
    }

    static TTableForm *table(QTreeWidgetItem *node, const std::string &name)
    {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (TTableForm *t = TableOf(node->child(i)); t && t->TableName() == name)
                return t;
        return nullptr;
    }

    bool logHas(const std::string &text) const
    {
        for (int i = 0; i < form->LogList()->count(); ++i)
            if (form->LogList()->item(i)->text().toStdString().find(text) != std::string::npos)
                return true;
        return false;
    }

    // Adds the trades stream and waits for rows in both its tables.
    QTreeWidgetItem *tradesWithRows(size_t rows = 10)
    {
        QTreeWidgetItem *stream = addStream("w6repl://DEMO_TRADES");
        EXPECT_NE(stream, nullptr);
        EXPECT_TRUE(runUntil([&] {
            TTableForm *orders = table(stream, "orders");
            TTableForm *deals = table(stream, "deals");
            return orders && deals && orders->Records().Count() >= rows && deals->Records().Count() > 0;
        })) << feed.logText();
        return stream;
    }

    AppFirst appFirst;
    WorkFolder folder;
    morva::test::NatsServer server;
    morva::test::FeedProcess feed;
    TypingPrompt prompt;
    std::unique_ptr<TGlintorForm> form;
};

// Whether the table shows rows and every one has a revision above `floor`.
::testing::AssertionResult allRowsAbove(TTableForm *table, int64_t floor)
{
    if (table->Records().Count() == 0)
        return ::testing::AssertionFailure() << table->TableName() << " shows no rows";
    for (size_t row = 0; row < table->Records().Count(); ++row) {
        int64_t revision = std::atoll(table->Records().GetCellText(row, 1).c_str());
        if (revision <= floor)
            return ::testing::AssertionFailure() << table->TableName() << " kept revision " << revision
                                               << " of the old life (which ended at " << floor << ")";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(GlintorFaultsTest, NewLifeNumberEmptiesTheStreamsTables)
{
    ASSERT_NO_FATAL_FAILURE(connect(connectionUrl()));
    QTreeWidgetItem *stream = tradesWithRows(20);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(feed.stop());
    // The router holds everything the old life wrote: its last revision.
    const int64_t oldLife = static_cast<int64_t>(server.lastSequence("DEMO_TRADES"));
    ASSERT_GT(oldLife, 0);
    TTableForm *orders = table(stream, "orders");
    TTableForm *deals = table(stream, "deals");

    // The new life purges the stream; its records have higher revisions.
    ASSERT_TRUE(feed.start(W6FEED_PATH, feedUrl(), {"--rate", "5", "--life", "2", "--quiet"}));
    ASSERT_TRUE(runUntil([&] { return logHas("LifeNumber changed to: 2"); })) << feed.logText();
    EXPECT_TRUE(logHas("Listener: w6repl://DEMO_TRADES LifeNumber changed to: 2"));
    // No row of the old life is left; what is shown came after the change.
    ASSERT_TRUE(runUntil([&] { return orders->Records().Count() > 0 && deals->Records().Count() > 0; }))
        << "the new life's records are shown";
    EXPECT_TRUE(allRowsAbove(orders, oldLife));
    EXPECT_TRUE(allRowsAbove(deals, oldLife));
}

// A history file that cannot be written, for the two reasons a user meets.
struct HistoryFault {
    const char *name;
    bool fullDisk; // else the temporary file's place is taken by a folder
};

class HistoryWriteTest : public GlintorFaultsTest, public ::testing::WithParamInterface<HistoryFault> {};

TEST_P(HistoryWriteTest, AbandonsTheCommandWithTheErrorAndKeepsTheHistory)
{
    ASSERT_NO_FATAL_FAILURE(connect(connectionUrl()));
    { std::ofstream("glintor_streams.cfg", std::ios::binary) << "w6repl://OLD\r\n"; }
    std::string error, title;
    QTreeWidgetItem *added = nullptr;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (GetParam().fullDisk)
            limit = std::make_unique<FileSizeLimit>(8);
        else
            std::filesystem::create_directory("glintor_streams.cfg.tmp");
        WhenMessageBoxOpens(&error, &title);
        added = addStream("w6repl://DEMO_TRADES");
    }
    EXPECT_EQ(added, nullptr) << "the command is abandoned";
    EXPECT_EQ(title, "Glintor");
    EXPECT_THAT(error, ::testing::HasSubstr("Cannot create file \"glintor_streams.cfg\""));
    EXPECT_EQ(readFile("glintor_streams.cfg"), "w6repl://OLD\r\n");

    // Nothing else broke: with the fault gone the same command works.
    std::filesystem::remove_all("glintor_streams.cfg.tmp");
    QTreeWidgetItem *stream = tradesWithRows();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readFile("glintor_streams.cfg"), "w6repl://DEMO_TRADES\r\nw6repl://OLD\r\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, HistoryWriteTest,
                         ::testing::Values(HistoryFault{"FullDisk", true}, HistoryFault{"FolderInTheWay", false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct CsvFault {
    const char *name;
    const char *path;
    bool fullDisk; // else the path's folder is a plain file
};

class CsvWriteTest : public GlintorFaultsTest, public ::testing::WithParamInterface<CsvFault> {};

TEST_P(CsvWriteTest, ShowsTheErrorKeepsTheOldFileAndTheTableGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(connect(connectionUrl()));
    QTreeWidgetItem *stream = tradesWithRows(20);
    ASSERT_NE(stream, nullptr);
    TTableForm *orders = table(stream, "orders");
    { std::ofstream("old.csv", std::ios::binary) << "old"; }
    { std::ofstream("plainfile", std::ios::binary) << "x"; }
    std::string error, title;
    bool saved = true;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (GetParam().fullDisk)
            limit = std::make_unique<FileSizeLimit>(64);
        WhenMessageBoxOpens(&error, &title);
        saved = orders->SaveToFile(QString::fromLatin1(GetParam().path));
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(title, "Error");
    EXPECT_THAT(error, ::testing::StartsWith("Error writing to file: "));
    EXPECT_GT(error.size(), std::string("Error writing to file: ").size()) << "the reason is named";
    EXPECT_EQ(readFile("old.csv"), "old");

    // The table keeps filling and a later save works.
    const size_t count = orders->Records().Count();
    EXPECT_TRUE(runUntil([&] { return orders->Records().Count() != count; }));
    ASSERT_TRUE(orders->SaveToFile(QStringLiteral("old.csv")));
    EXPECT_GT(readFile("old.csv").size(), 64u);
}

INSTANTIATE_TEST_SUITE_P(Faults, CsvWriteTest,
                         ::testing::Values(CsvFault{"FullDisk", "old.csv", true},
                                           CsvFault{"FolderIsAFile", "plainfile/orders.csv", false}),
                         [](const auto &info) { return std::string(info.param.name); });

constexpr const char *kPassword = "Pw-c41d9e07-glintor";

// The router demands the password; the feed brings it in its URL.
class GlintorSecretsTest : public GlintorFaultsTest {
protected:
    GlintorSecretsTest() : GlintorFaultsTest(kPassword) {}
    std::string feedUrl() const override
    {
        return "nats://" + std::string(kPassword) + "@127.0.0.1:" + std::to_string(server.port());
    }
};

TEST_F(GlintorSecretsTest, PasswordShowsInNoWindowLogLineOrFile)
{
    ASSERT_NO_FATAL_FAILURE(connect(connectionUrl() + ";local_pass=" + kPassword));
    QTreeWidgetItem *stream = tradesWithRows();
    ASSERT_NE(stream, nullptr);
    TTableForm *orders = table(stream, "orders");
    ASSERT_TRUE(orders->SaveToFile(QStringLiteral("orders.csv")));
    orders->ClipCopy();
    const std::string clipboard = QGuiApplication::clipboard()->text().toStdString();
    form->doConnectDisconnect(); // deletes the nodes, logs the disconnect
    EXPECT_EQ(form->Connection(), nullptr);

    std::string shown = form->windowTitle().toStdString() + "\n" + clipboard + "\n";
    for (int i = 0; i < form->LogList()->count(); ++i)
        shown += form->LogList()->item(i)->text().toStdString() + "\n";
    std::string files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        if (entry.is_regular_file())
            files += readFile(entry.path().string());
    EXPECT_TRUE(logHas("Connect: ")) << "the connection was logged";
    EXPECT_EQ(readFile("glintor_connections.cfg"), connectionUrl() + "\r\n") << "stored without its password";
    EXPECT_EQ(shown.find(kPassword), std::string::npos) << shown;
    EXPECT_EQ(files.find(kPassword), std::string::npos) << files;
}

TEST_F(GlintorSecretsTest, WindowCaptionAndTreeNeverShowThePassword)
{
    ASSERT_NO_FATAL_FAILURE(connect(connectionUrl() + ";local_pass=" + kPassword));
    QTreeWidgetItem *stream = tradesWithRows();
    ASSERT_NE(stream, nullptr);
    std::string shown = form->windowTitle().toStdString() + "\n";
    for (QTreeWidgetItemIterator it(form->ObjectTree()); *it; ++it)
        for (int column = 0; column < (*it)->columnCount(); ++column)
            shown += (*it)->text(column).toStdString() + " " + (*it)->toolTip(column).toStdString() + "\n";
    for (int i = 0; i < stream->childCount(); ++i)
        if (TTableForm *t = TableOf(stream->child(i)))
            shown += t->windowTitle().toStdString() + "\n";
    EXPECT_NE(shown.find("Glintor: "), std::string::npos) << "the caption names the connection";
    EXPECT_EQ(shown.find(kPassword), std::string::npos) << shown;
}

TEST_F(GlintorSecretsTest, PasswordFromAFileOpensTheLinkAndShowsNowhere)
{
    { std::ofstream("router.pw", std::ios::binary) << kPassword << "\n"; }
    std::string error;
    ASSERT_TRUE(LoadLoginPassword("router.pw", error)) << error;
    struct Forget {
        ~Forget() { SetLoginPassword({}); }
    } forget;
    // The address carries no password: only the file's opens the link.
    ASSERT_NO_FATAL_FAILURE(connect(connectionUrl()));
    QTreeWidgetItem *stream = tradesWithRows();
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(form->SaveSessionTo(QStringLiteral("session.ini")));
    ASSERT_TRUE(form->SaveLogTo(QStringLiteral("glintor.log")));

    std::string shown = form->windowTitle().toStdString() + "\n";
    for (int i = 0; i < form->LogList()->count(); ++i)
        shown += form->LogList()->item(i)->text().toStdString() + "\n";
    for (QTreeWidgetItemIterator it(form->ObjectTree()); *it; ++it)
        shown += (*it)->text(0).toStdString() + " " + (*it)->toolTip(0).toStdString() + "\n";
    std::string files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        if (entry.is_regular_file() && entry.path().filename() != "router.pw")
            files += entry.path().filename().string() + ":\n" + readFile(entry.path().string());
    EXPECT_THAT(files, ::testing::HasSubstr("session.ini:")) << "the session was written";
    EXPECT_THAT(files, ::testing::HasSubstr("Connect: ")) << "the log was written";
    EXPECT_EQ(shown.find(kPassword), std::string::npos) << shown;
    EXPECT_EQ(files.find(kPassword), std::string::npos) << files;
}

} // namespace
} // namespace reliability_test
