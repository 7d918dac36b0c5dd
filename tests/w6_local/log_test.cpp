// The platform log: main log, custom logs configured by an ini section,
// where their files go and what a line holds.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdarg>
#include <string>

#include "log/log_location.h"
#include "temp_dir.h"
#include "w6sys.h"

namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// Turns a variable argument list into the va_list that W6LogCustExv takes. The code is held in a
// variable because va_end must run before the return.
uint32_t writeLine(W6HLOG log, int severity, const char *category, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    uint32_t code = W6LogCustExv(log, severity, category, format, args);
    va_end(args);
    return code;
}

class PlatformLog : public testing::Test {
protected:
    // The directory must be set before a test opens a log. Its logs subdirectory is not created
    // here, so the log has to make it.
    void SetUp() override { setenv("W6_LOG_DIR", dir_.file("logs").c_str(), 1); }
    void TearDown() override
    {
        // The result is ignored: a test that never opened the main log, or has closed it already,
        // gets W6ERR_BAD_STATE here.
        W6LogClose();
        if (W6IniIsOpened())
            W6IniClose();
    }

    // ASSERT_EQ returns without a value on failure, so this helper has to be void.
    void openIni(const std::string &text) { ASSERT_EQ(W6IniOpen(dir_.write("app.ini", text).c_str()), W6ERR_OK); }

    TempDir dir_;
};

TEST_F(PlatformLog, MainLogOpensOnceWithoutIniAndWritesToTheLogDirectory)
{
    ASSERT_EQ(W6LogOpen("w6syslog"), W6ERR_OK);
    EXPECT_EQ(W6LogOpen("w6syslog"), W6ERR_LOG_ALREADY_OPEN);
    ASSERT_EQ(writeLine(W6LOG_MAIN, 2, "morva.user", "value %d", 5), W6ERR_OK);
    // MatchesRegex must match the whole text, so this also proves that the refused second open and
    // the write left exactly one line in the file.
    EXPECT_THAT(TempDir::read(dir_.file("logs/w6syslog.log")),
                MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\\.[0-9]{3} ERROR    \\[[0-9]+:[0-9]+\\] "
                             "morva.user: value 5\n"));
    EXPECT_EQ(W6LogClose(), W6ERR_OK);
    EXPECT_EQ(W6LogClose(), W6ERR_BAD_STATE);
    EXPECT_EQ(writeLine(W6LOG_MAIN, 0, "c", "after close"), W6ERR_BAD_STATE);
}

TEST_F(PlatformLog, SeverityNamesAndBadSeverities)
{
    ASSERT_EQ(W6LogOpen("w6syslog"), W6ERR_OK);
    // The valid severities are 0 to 3, and the values just outside both ends are refused.
    for (int severity = 0; severity <= 3; ++severity)
        EXPECT_EQ(writeLine(W6LOG_MAIN, severity, "c", "s%d", severity), W6ERR_OK);
    EXPECT_EQ(writeLine(W6LOG_MAIN, -1, "c", "bad"), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(writeLine(W6LOG_MAIN, 4, "c", "bad"), W6ERR_INVALID_ARGUMENT);
    std::string text = TempDir::read(dir_.file("logs/w6syslog.log"));
    // Names are padded to eight characters, the length of CRITICAL, and one space follows: INFO
    // has five spaces after it and WARNING two.
    EXPECT_THAT(text, HasSubstr(" INFO     ["));
    EXPECT_THAT(text, HasSubstr(" WARNING  ["));
    EXPECT_THAT(text, HasSubstr(" ERROR    ["));
    EXPECT_THAT(text, HasSubstr(" CRITICAL ["));
    // A refused severity must not leave a line behind either.
    EXPECT_THAT(text, testing::Not(HasSubstr("bad")));
}

TEST_F(PlatformLog, LongMessageIsCutAndNullCategoryIsEmpty)
{
    ASSERT_EQ(W6LogOpen("w6syslog"), W6ERR_OK);
    std::string message(20000, 'm');
    ASSERT_EQ(writeLine(W6LOG_MAIN, 0, nullptr, "%s", message.c_str()), W6ERR_OK);
    EXPECT_EQ(writeLine(W6LOG_MAIN, 0, "c", nullptr), W6ERR_INVALID_ARGUMENT);
    std::string text = TempDir::read(dir_.file("logs/w6syslog.log"));
    // With an empty category the colon follows the bracket and its space directly. Skipping these
    // four characters leaves the message alone.
    size_t start = text.find("] : ");
    ASSERT_NE(start, std::string::npos);
    // Of the 20000 characters 8191 remain, and the line still ends in a newline.
    EXPECT_EQ(text.substr(start + 4), std::string(8191, 'm') + "\n");
}

TEST_F(PlatformLog, IniSectionNamesTheFileRelativeToTheIni)
{
    // The ini has to be open before the logs, as their files are looked up on opening. The first
    // path is relative and lands beside the ini; the second is absolute and is used as it stands.
    // Taking off the leading slash and putting it back leaves that path unchanged.
    openIni("[w6syslog]\nfile=sys/main.log\n[mylog]\nfile=/" + dir_.file("abs.log").substr(1) + "\n");
    ASSERT_EQ(W6LogOpen("w6syslog"), W6ERR_OK);
    ASSERT_EQ(writeLine(W6LOG_MAIN, 0, "c", "main"), W6ERR_OK);
    W6HLOG log = 0;
    ASSERT_EQ(W6LogCustOpen(&log, "mylog"), W6ERR_OK);
    ASSERT_EQ(writeLine(log, 1, "c", "custom"), W6ERR_OK);
    EXPECT_THAT(TempDir::read(dir_.file("sys/main.log")), HasSubstr("c: main\n"));
    EXPECT_THAT(TempDir::read(dir_.file("abs.log")), HasSubstr("c: custom\n"));
    EXPECT_EQ(W6LogCustClose(log), W6ERR_OK);
}

TEST_F(PlatformLog, CustomLogNeedsAnIniSectionOfItsName)
{
    W6HLOG log = 0;
    EXPECT_EQ(W6LogCustOpen(&log, "mylog"), W6ERR_LOG_NOT_CONFIGURED);
    openIni("[mylog]\n[other]\nx=1\n");
    // A section header without keys counts as not configured, just like a missing section; the
    // single unrelated key in "other" is enough to make that one count.
    EXPECT_EQ(W6LogCustOpen(&log, "mylog"), W6ERR_LOG_NOT_CONFIGURED);
    EXPECT_EQ(W6LogCustOpen(&log, "missing"), W6ERR_LOG_NOT_CONFIGURED);
    // The failed opens must leave the caller's handle untouched.
    EXPECT_EQ(log, 0);
    // A section without "file" sends the log to the default directory.
    ASSERT_EQ(W6LogCustOpen(&log, "other"), W6ERR_OK);
    ASSERT_EQ(writeLine(log, 0, "cat", "x"), W6ERR_OK);
    EXPECT_THAT(TempDir::read(dir_.file("logs/other.log")), HasSubstr("cat: x\n"));
    EXPECT_EQ(W6LogCustClose(log), W6ERR_OK);
}

TEST_F(PlatformLog, ReopeningACustomLogSharesItsHandleUntilTheLastClose)
{
    openIni("[mylog]\nfile=my.log\n");
    W6HLOG first = 0, second = 0;
    ASSERT_EQ(W6LogCustOpen(&first, "mylog"), W6ERR_OK);
    EXPECT_NE(first, 0);
    // This code comes with a valid handle and counts as another open, so it needs a close of its
    // own. Two opens here take two closes: after the first the log still accepts lines, after the
    // second the handle is unknown.
    ASSERT_EQ(W6LogCustOpen(&second, "mylog"), W6ERR_LOG_ALREADY_OPEN);
    EXPECT_EQ(second, first);
    EXPECT_EQ(W6LogCustClose(first), W6ERR_OK);
    EXPECT_EQ(writeLine(first, 0, "c", "still open"), W6ERR_OK);
    EXPECT_EQ(W6LogCustClose(first), W6ERR_OK);
    EXPECT_EQ(writeLine(first, 0, "c", "closed"), W6ERR_NOT_FOUND);
    EXPECT_EQ(W6LogCustClose(first), W6ERR_NOT_FOUND);
    EXPECT_EQ(W6LogCustClose(W6LOG_MAIN), W6ERR_INVALID_ARGUMENT);
}

TEST_F(PlatformLog, UnwritableFileIsReported)
{
    // Directories cannot be created under /proc, even by root, so the open fails whichever user
    // runs the tests.
    openIni("[mylog]\nfile=/proc/no/such/dir/my.log\n");
    W6HLOG log = 0;
    EXPECT_EQ(W6LogCustOpen(&log, "mylog"), W6ERR_LOG_FILE);
    EXPECT_EQ(writeLine(log, 0, "c", "x"), W6ERR_NOT_FOUND);
}

struct NameCase {
    const char *name;
    bool valid;
};

// GoogleTest finds this overload through the namespace of the type and prints the name in failures
// instead of the raw bytes of the struct.
void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << '"' << c.name << '"';
}

class LogName : public testing::TestWithParam<NameCase> {};

// A log name ends up in a file name: nothing that leaves the directory.
TEST_P(LogName, OnlyPlainFileNamesAreLogNames)
{
    EXPECT_EQ(w6::isValidLogName(GetParam().name), GetParam().valid) << GetParam().name;
}

// No name generator is given, since names such as "a/b" cannot be part of a test name; the cases
// are numbered instead. A dot is fine inside a name but not at its start.
INSTANTIATE_TEST_SUITE_P(Names, LogName,
                         testing::Values(NameCase{"w6syslog", true}, NameCase{"my-log_2.x", true},
                                         NameCase{"", false}, NameCase{"../etc/passwd", false},
                                         NameCase{"a/b", false}, NameCase{".hidden", false},
                                         NameCase{"a b", false}, NameCase{"a\nb", false}));

TEST_F(PlatformLog, BadNamesAreRefusedByTheFunctions)
{
    // The ini has a section of exactly this name, so the refusal below must come from the name
    // check and not from a missing section.
    openIni("[../x]\nfile=x.log\n");
    W6HLOG log = 0;
    EXPECT_EQ(W6LogOpen("../w6syslog"), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6LogOpen(nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6LogCustOpen(&log, "../x"), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6LogCustOpen(nullptr, "x"), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6LogCustOpen(&log, nullptr), W6ERR_INVALID_ARGUMENT);
}

TEST(LogLocation, DefaultDirectoryFollowsTheEnvironment)
{
    // The fixture's SetUp sets this variable for the whole process, and it would hide the two
    // fallbacks checked first.
    unsetenv("W6_LOG_DIR");
    setenv("XDG_STATE_HOME", "/state", 1);
    EXPECT_EQ(w6::defaultLogDirectory(), "/state/w6/");
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(w6::defaultLogDirectory(), "/home/u/.local/state/w6/");
    // W6_LOG_DIR wins while HOME is still set. It gains only a final slash and no w6 subdirectory.
    setenv("W6_LOG_DIR", "/logs", 1);
    EXPECT_EQ(w6::defaultLogDirectory(), "/logs/");
}

} // namespace
