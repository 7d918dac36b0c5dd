// The window-free parts of staying truthful through a lost link and of
// keeping secrets: a status that is cut off and stale until it is online
// again; the address items the connect dialog's fields read and write; the
// results of sent requests; the app name and the password reader that the
// command-line tool shares.
#include "connect_secrets.h"
#include "glintorconndialog/urlitems.h"
#include "glintormain/loginsecret.h"
#include "glintormain/objectstatus.h"
#include "glintorsendtrsform/requestlog.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

using namespace glintor;
using ::testing::HasSubstr;

namespace {

TEST(StaleStatus, CutOffUntilOnlineAgainWithReasonAndLastRecord)
{
    // Text takes the status clock, but the times it prints come from the wall clock, so the
    // expected strings are built from `wall`.
    const auto now = TObjectStatus::Clock::now();
    const auto wall = std::chrono::system_clock::now();
    TObjectStatus status;
    status.Opened(true);
    status.Record(now, wall);
    status.WentOnline();
    EXPECT_FALSE(status.Stale());
    EXPECT_EQ(status.StaleText(), "");

    // The link is lost three seconds after the last record, so the two times in the text differ
    // and a mix-up of them would show.
    status.Disconnected("0000A002 the router link was lost", wall + std::chrono::seconds(3));
    EXPECT_TRUE(status.Stale());
    EXPECT_EQ(status.Phase(), TObjectPhase::Disconnected);
    const std::string text = status.Text(now);
    EXPECT_THAT(text, ::testing::StartsWith("disconnected since " + ClockText(wall + std::chrono::seconds(3))));
    EXPECT_THAT(text, HasSubstr("the router link was lost; last record at " + ClockText(wall)));

    // Neither the reopen nor a close nor the snapshot ends it: only online.
    status.Opening();
    status.Closed();
    EXPECT_EQ(status.Phase(), TObjectPhase::Disconnected);
    // Opening again changes the wording from "disconnected since" to "stale, reloading snapshot",
    // but the status stays stale until WentOnline.
    status.Opened(true);
    EXPECT_TRUE(status.Stale());
    EXPECT_THAT(status.Text(now), ::testing::StartsWith("stale, reloading snapshot: "));
    status.WentOnline();
    EXPECT_FALSE(status.Stale());
    EXPECT_EQ(status.Text(now), "online");
    EXPECT_EQ(status.Failures(), 0) << "a lost link is no failure of the stream";
}

TEST(StaleStatus, WithoutARecordSaysSo)
{
    // The link is lost before any Record call, so there is no time to print and the text has to
    // say so.
    TObjectStatus status;
    status.Disconnected("no link to the router", std::chrono::system_clock::now());
    EXPECT_THAT(status.StaleText(), ::testing::EndsWith("no link to the router; no record yet"));
}

TEST(UrlItems, ReadAndSetOneKey)
{
    struct Case {
        const char *url;
        const char *key;
        const char *value;
        const char *read;  // UrlItem before
        const char *after; // WithUrlItem(url, key, value)
    };
    // Setting a key removes its old item and appends the new one at the end: user=old;app_name=a
    // becomes app_name=a;user=new. An empty value only removes the item, and leaves the URL as it
    // was when the key is absent.
    const Case cases[] = {
        {"w6tcp://h:1;app_name=a", "user", "reader", "", "w6tcp://h:1;app_name=a;user=reader"},
        {"w6tcp://h:1;user=old;app_name=a", "user", "new", "old", "w6tcp://h:1;app_name=a;user=new"},
        {"w6tcp://h:1;user=old;app_name=a", "user", "", "old", "w6tcp://h:1;app_name=a"},
        {"w6tcp://h:1", "tls", "1", "", "w6tcp://h:1;tls=1"},
        // A key that only begins like another is another key.
        {"w6tcp://h:1;tls_ca=/a.pem", "tls", "", "", "w6tcp://h:1;tls_ca=/a.pem"},
        // Values with ';' go in quotes, and come out without them.
        {"w6tcp://h:1;tls_ca=\"/x;y.pem\";a=1", "tls_ca", "/p;q.pem", "/x;y.pem", "w6tcp://h:1;a=1;tls_ca=\"/p;q.pem\""},
        // A ';' in a quoted value of another item hides no item.
        {"w6tcp://h:1;a=\"x;creds=no\"", "creds", "", "", "w6tcp://h:1;a=\"x;creds=no\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UrlItem(c.url, c.key), c.read);
        EXPECT_EQ(WithUrlItem(c.url, c.key, c.value), c.after);
    }
    // A ';' forces quotes, and a quote inside the value would end them early, so a value with both
    // cannot be written and is refused by an exception.
    EXPECT_THROW(WithUrlItem("w6tcp://h:1", "creds", "a;\"b"), std::invalid_argument);
    // Key case does not matter, as PASSWORD and password both go, and the quoted "a;b" is dropped
    // as one item instead of being split at its semicolon.
    EXPECT_EQ(WithoutSecrets("w6tcp://h:1;PASSWORD=\"a;b\";user=u;token=t;password=p;local_pass=l;tls=1"),
              "w6tcp://h:1;user=u;tls=1");
}

TEST(SentRequests, EachGetsItsResultAndTheOldestGo)
{
    TRequestLog log;
    const uint32_t first = log.Add("AddOrder");
    const uint32_t second = log.Add("DelOrder");
    // Taken after both Add calls, so the rise checked below can come only from the Settle calls.
    const uint64_t version = log.Version();
    log.Settle(second, TSentResult::Rejected, "DelOrderReply: code=1, message=no such order");
    // An unknown number must add no entry: the list still holds two requests afterwards.
    log.Settle(999, TSentResult::Accepted, "a number never sent");
    EXPECT_GT(log.Version(), version);
    ASSERT_EQ(log.Sent().size(), 2u);
    EXPECT_EQ(log.Sent()[0].Number, first);
    EXPECT_EQ(log.Sent()[0].Result, TSentResult::Waiting);
    EXPECT_EQ(log.Sent()[1].Result, TSentResult::Rejected);
    EXPECT_EQ(log.Sent()[1].Text, "DelOrderReply: code=1, message=no such order");
    // Settling the second request leaves the first one waiting, and Take still returns its name by
    // number.
    EXPECT_EQ(log.Take(first), "AddOrder") << "the reply still finds its request";

    // With the two requests above this makes kMaxSent + 2 additions, so the list has to drop its
    // oldest entries, the first request among them.
    for (size_t i = 0; i < TRequestLog::kMaxSent; ++i)
        log.Add("AddOrder");
    EXPECT_EQ(log.Sent().size(), TRequestLog::kMaxSent);
    EXPECT_NE(log.Sent().front().Number, first);

    // Waiting is not bad, since a request without a result yet has not failed.
    const TSentResult bad[] = {TSentResult::Rejected, TSentResult::TimedOut, TSentResult::NotSent};
    for (TSentResult result : bad)
        EXPECT_TRUE(IsBad(result)) << ResultWord(result);
    EXPECT_FALSE(IsBad(TSentResult::Accepted));
    EXPECT_FALSE(IsBad(TSentResult::Waiting));
}

TEST(ConnectSecrets, AppNameIsAddedOnlyWhereMissing)
{
    EXPECT_EQ(morva::common::withAppName("w6tcp://h:1", "glintor"), "w6tcp://h:1;app_name=glintor");
    EXPECT_EQ(morva::common::withAppName("w6tcp://h:1;app_name=mine", "glintor"), "w6tcp://h:1;app_name=mine");
}

// Gives each test a folder for password files and clears the process-wide login password and the
// environment variable afterwards, so that neither carries over into a later test.
class PasswordFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test processes that run at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("glintor_pw_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        ::unsetenv("MORVA_PASSWORD");
        SetLoginPassword({});
    }
    std::string write(const std::string &name, const std::string &content)
    {
        const std::string path = (dir / name).string();
        // Binary mode keeps "\r\n" and zero bytes as given. The temporary stream closes at the end
        // of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path dir;
};

TEST_F(PasswordFileTest, ReadsTheFirstLineAndRefusesWhatIsNoPassword)
{
    struct Case {
        const char *name;
        // A std::string and not a char pointer, because one case holds a zero byte and needs its
        // explicit length of 5.
        std::string content;
        const char *password; // null: refused with this error part
        const char *error;
    };
    // Only the first line counts: "s3cret\r\nsecond line\n" gives "s3cret" without the carriage
    // return, while "\nafter" is refused although text follows. The 5000-byte file is over the
    // limit of 4096.
    const Case cases[] = {
        {"plain", "s3cret\n", "s3cret", nullptr},
        {"crlf", "s3cret\r\nsecond line\n", "s3cret", nullptr},
        {"empty", "\nafter", nullptr, "holds no password"},
        {"zero", std::string("ab\0cd", 5), nullptr, "holds a zero byte"},
        {"large", std::string(5000, 'x'), nullptr, "is larger than 4096 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string password, error;
        const bool read = morva::common::readPasswordFile(write(c.name, c.content), password, error);
        // A null password in the table marks a case that must be refused, so one column gives both
        // the expected result and the expected value.
        EXPECT_EQ(read, c.password != nullptr);
        if (c.password)
            EXPECT_EQ(password, c.password);
        else
            EXPECT_THAT(error, HasSubstr(c.error));
    }
    std::string password, error;
    EXPECT_FALSE(morva::common::readPasswordFile((dir / "missing").string(), password, error));
    EXPECT_THAT(error, HasSubstr("cannot read the password file"));
}

TEST_F(PasswordFileTest, TheFileWinsOverTheEnvironmentAndGoesOutOnlyAsAnOpenSetting)
{
    ::setenv("MORVA_PASSWORD", "from;env", 1);
    std::string error;
    ASSERT_TRUE(LoadLoginPassword("", error));
    // The value from the environment contains a ';' and is therefore quoted in the setting; the
    // plain value from the file below is not.
    EXPECT_EQ(LoginSettings(), "PASSWORD=\"from;env\";");
    ASSERT_TRUE(LoadLoginPassword(write("pw", "from-file\n"), error));
    EXPECT_EQ(LoginSettings(), "PASSWORD=from-file;");
    EXPECT_FALSE(LoadLoginPassword((dir / "missing").string(), error));
    ::unsetenv("MORVA_PASSWORD");
    // With no file and no variable the load still succeeds, and the password read from the file
    // earlier must not remain.
    ASSERT_TRUE(LoadLoginPassword("", error));
    EXPECT_EQ(LoginSettings(), "") << "no password, no setting";
    // The setter accepts this value; the exception comes only when LoginSettings has to write it
    // as an item, which quotes cannot do for a value with both ';' and '"'.
    SetLoginPassword("a;\"b");
    EXPECT_THROW(LoginSettings(), std::invalid_argument);
}

} // namespace
