// Loggers and their sinks, the class log line and the user logger.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <unistd.h>

#include "core/environment.h"
#include "core/logger_stderr.h"
#include "core/logger_w6.h"
#include "env_fixture.h"
#include "recording_logger.h"
#include "test_objects.h"

namespace {

using morva::Environment;
using testing::HasSubstr;
using testing::MatchesRegex;

// Writes the address as upper-case hex digits without a prefix, as object log lines show it; the
// caller adds "0x". %p would not do, as its format depends on the platform.
std::string hex(const void *pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return text;
}

// level goes into mv_logger_msg, and line is the complete expected output, newline included.
struct LevelCase {
    int32_t level;
    const char *line;
};

class StdErrLevels : public testing::TestWithParam<LevelCase> {};

// The level name is filled up to seven characters and one blank follows: WARN gets three blanks
// plus one, TRACE two plus one. The category thus starts in the same column on each line.
TEST_P(StdErrLevels, LinePadsTheLevelNameToSeven)
{
    morva::LoggerStdErr logger("cat");
    testing::internal::CaptureStderr();
    EXPECT_EQ(mv_logger_msg(&logger, GetParam().level, "m%d", 1), MV_ERR_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Levels, StdErrLevels,
                         testing::Values(LevelCase{MV_LOG_TRACE, "TRACE   cat: m1\n"},
                                         LevelCase{MV_LOG_DEBUG, "DEBUG   cat: m1\n"},
                                         LevelCase{MV_LOG_INFO, "INFO    cat: m1\n"},
                                         LevelCase{MV_LOG_NOTICE, "NOTICE  cat: m1\n"},
                                         LevelCase{MV_LOG_WARN, "WARN    cat: m1\n"},
                                         LevelCase{MV_LOG_ERROR, "ERROR   cat: m1\n"},
                                         LevelCase{MV_LOG_CRIT, "CRIT    cat: m1\n"}));

// Uses no fixture, as mv_logger_msg works on the given logger without an environment. Valid levels
// run from 0 to 6, so -1 and 7 are the nearest wrong ones.
TEST(LoggerMsg, RefusesUnknownLevelsAndNullArgumentsWithoutAnEnvironment)
{
    RecordingLogger logger;
    for (int32_t level : {-1, 7, INT32_MIN, INT32_MAX})
        EXPECT_EQ(mv_logger_msg(&logger, level, "x"), MV_ERR_INVALIDARGUMENT) << level;
    EXPECT_EQ(mv_logger_msg(nullptr, MV_LOG_INFO, "x"), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_logger_msg(&logger, MV_LOG_INFO, nullptr), MV_ERR_INVALIDARGUMENT);
    // A refused call must be stopped before it reaches the logger.
    EXPECT_TRUE(logger.lines.empty());
    // The logger's own answer does not change the result.
    logger.answer = MV_ERR_INTERNAL;
    // mv_logger_msg returns OK although the logger answers with an error. The mv_log_ functions
    // differ here: they report such an answer as MV_ERR_INTERNAL.
    EXPECT_EQ(mv_logger_msg(&logger, MV_LOG_CRIT, "v=%s", "z"), MV_ERR_OK);
    EXPECT_EQ(logger.lines, std::vector<std::string>{"CRIT v=z"});
}

// The limit covers the message alone. The level and category in front of it do not count towards
// the 1023 characters.
TEST(LoggerStdErr, LongMessageIsCutTo1023Characters)
{
    morva::LoggerStdErr logger("c");
    std::string message(2000, 'x');
    testing::internal::CaptureStderr();
    logger.info("%s", message.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "INFO    c: " + std::string(1023, 'x') + "\n");
}

// The message of 1000 characters is below its own limit, so it is the category of 300 that makes
// the line too long. Whatever is dropped, the newline must stay, or the next line would be joined
// to this one.
TEST(LoggerStdErr, OverlongCategoryStillEndsTheLine)
{
    morva::LoggerStdErr logger(std::string(300, 'c'));
    std::string message(1000, 'x');
    testing::internal::CaptureStderr();
    logger.error("%s", message.c_str());
    logger.error("next");
    std::string out = testing::internal::GetCapturedStderr();
    size_t firstEnd = out.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    // Looks just behind the first newline, where the second message must start a line of its own.
    EXPECT_THAT(out.substr(firstEnd + 1), testing::StartsWith("ERROR   ccc"));
    EXPECT_THAT(out, testing::EndsWith(": next\n"));
}

// Does not open the environment itself, because the tests need different log settings and one
// starts without an environment.
class Logging : public EnvTest {};

TEST_F(Logging, UserMessagesGoToStandardErrorWithLogStd)
{
    open("log=std;subsystems=");
    testing::internal::CaptureStderr();
    EXPECT_EQ(mv_log_info("%d", 5), MV_ERR_OK);
    EXPECT_EQ(mv_log_debug("d"), MV_ERR_OK);
    EXPECT_EQ(mv_log_error("e"), MV_ERR_OK);
    // The str variants take the text as it is. Read as a format, "%s" and "%n" would fetch
    // arguments that were not passed.
    EXPECT_EQ(mv_log_infostr("100%s%n"), MV_ERR_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "INFO    morva.user: 5\nDEBUG   morva.user: d\nERROR   morva.user: e\nINFO    morva.user: 100%s%n\n");
}

// Without an environment the call fails with an incorrect state even for a valid text; once it is
// open, a null text is what gets refused.
TEST_F(Logging, UserFunctionsNeedAnEnvironmentAndAText)
{
    EXPECT_EQ(mv_log_info("x"), MV_ERR_INCORRECTSTATE);
    EXPECT_EQ(mv_log_errorstr("x"), MV_ERR_INCORRECTSTATE);
    open();
    EXPECT_EQ(mv_log_info(nullptr), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_log_debugstr(nullptr), MV_ERR_INVALIDARGUMENT);
}

// "std:w6syslog" equals the stored type and name, so no new user logger is made. The null logger
// discards the text and still reports success.
TEST_F(Logging, SettingThatMatchesTheStoredOneKeepsTheNullUserLogger)
{
    open("log=std:w6syslog;subsystems=");
    testing::internal::CaptureStderr();
    EXPECT_EQ(mv_log_info("discarded"), MV_ERR_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The environment deletes only the client logger it holds when it closes. One that was replaced
// earlier goes back to the caller, who must delete it.
TEST_F(Logging, ClientLoggerTakesTheUserMessagesAndIsDeletedByClose)
{
    open();
    // The flags live outside the loggers, so they can still be read when a logger is gone.
    bool firstDeleted = false, secondDeleted = false;
    auto *first = new RecordingLogger("mine", &firstDeleted);
    auto *second = new RecordingLogger("mine2", &secondDeleted);
    ASSERT_EQ(mv_logger_setuserlogger(first), MV_ERR_OK);
    EXPECT_EQ(mv_log_error("e%d", 1), MV_ERR_OK);
    // The logger's code is not passed on: 0x6008 becomes MV_ERR_INTERNAL. The line has reached the
    // logger all the same.
    first->answer = 0x6008;
    EXPECT_EQ(mv_log_info("fails"), MV_ERR_INTERNAL);
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ(first->lines, (std::vector<std::string>{"ERROR e1", "INFO fails"}));

    // A client logger is not registered, so replacing it does not delete it.
    ASSERT_EQ(mv_logger_setuserlogger(second), MV_ERR_OK);
    EXPECT_FALSE(firstDeleted);
    mv_env_close();
    EXPECT_TRUE(secondDeleted);
    EXPECT_FALSE(firstDeleted);
    delete first;
}

// The same setting discards messages while the null logger is in place. Clearing that logger makes
// the next message look up "morva.user" and create a logger for the current type, which is
// standard error.
TEST_F(Logging, ClearedUserLoggerIsLookedUpAgainWithTheCurrentSink)
{
    open("log=std:w6syslog;subsystems=");
    ASSERT_EQ(mv_logger_setuserlogger(nullptr), MV_ERR_OK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mv_log_info("found"), MV_ERR_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "INFO    morva.user: found\n");
}

TEST_F(Logging, UserLoggerNameHeldByAnObjectIsInvalid)
{
    open();
    // Releases the registered user logger and with it the name "morva.user". Otherwise the
    // connection below would be refused as a duplicate.
    mv_logger_setuserlogger(nullptr);
    testobj::script().reset();
    mv_conn_t *conn = nullptr;
    ASSERT_EQ(testobj::factory().newConnection(*Environment::current(), "tcon://h:1;name=morva.user", &conn),
              MV_ERR_OK);
    // The lookup finds the name in use by a connection. It neither replaces that object nor falls
    // back to another logger.
    EXPECT_EQ(mv_log_info("x"), MV_ERR_INVALIDARGUMENT);
    mv_logger_t *logger = nullptr;
    EXPECT_EQ(mv_logger_get("morva.user", &logger), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(logger, nullptr);
    mv_conn_destroy(conn);
}

// A second get returns the same logger and adds a reference, so the first destroy only lowers the
// count and the second removes the logger.
TEST_F(Logging, LoggerReferencesAreCounted)
{
    open();
    mv_logger_t *first = nullptr, *second = nullptr;
    ASSERT_EQ(mv_logger_get("morva.connection", &first), MV_ERR_OK);
    ASSERT_EQ(mv_logger_get("morva.connection", &second), MV_ERR_OK);
    EXPECT_EQ(first, second);
    morva::Registry &registry = Environment::current()->registry();
    EXPECT_EQ(mv_logger_destroy(first), MV_ERR_OK);
    EXPECT_TRUE(registry.isRegistered(first));
    EXPECT_EQ(mv_logger_destroy(second), MV_ERR_OK);
    // The logger is gone by now; its address only serves to ask the registry.
    EXPECT_FALSE(registry.isRegistered(first));

    // Is on the stack and not registered. Destroy answers OK but must leave it alone, as deleting
    // it would corrupt the stack.
    RecordingLogger stranger;
    EXPECT_EQ(mv_logger_destroy(&stranger), MV_ERR_OK);
    EXPECT_EQ(mv_logger_destroy(nullptr), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_logger_get(nullptr, &first), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_logger_get("c", nullptr), MV_ERR_INVALIDARGUMENT);
}

TEST_F(Logging, ReleasingTheEnvironmentsLoggersTooOftenCannotPullThemAway)
{
    open("log=std:w6syslog;subsystems=");
    mv_logger_t *user = nullptr, *env = nullptr;
    ASSERT_EQ(mv_logger_get("morva.user", &user), MV_ERR_OK);
    ASSERT_EQ(mv_logger_get("morva.env", &env), MV_ERR_OK);
    // One reference was taken from each logger and three are dropped, so two drops per logger have
    // nothing to release. They must not eat into what the environment itself holds.
    for (int i = 0; i < 3; ++i) {
        mv_logger_destroy(user);
        mv_logger_destroy(env);
    }
    // Both are still alive: logging and registering still work, and close
    // deletes each once.
    EXPECT_EQ(mv_log_info("still there"), MV_ERR_OK);
    mv_logger_t *other = nullptr;
    EXPECT_EQ(mv_logger_get("morva.other", &other), MV_ERR_OK);
    EXPECT_EQ(mv_logger_destroy(other), MV_ERR_OK);
    EXPECT_EQ(mv_env_close(), MV_ERR_OK);
}

// Checks the line that MorvaObj builds: the text, then the handle, the object's name and the
// thread, separated by semicolons.
TEST_F(Logging, EveryObjectLineCarriesHandleNameAndThread)
{
    open();
    testobj::script().reset();
    mv_conn_t *conn = nullptr;
    ASSERT_EQ(testobj::factory().newConnection(*Environment::current(), "tcon://h:1;name=c1", &conn), MV_ERR_OK);
    auto *object = dynamic_cast<morva::MorvaObj *>(conn);
    char thread[32];
    std::snprintf(thread, sizeof thread, "%lx", static_cast<unsigned long>(gettid()));
    // The handle is the address of the mv_conn_t that the client holds, not of the MorvaObj part,
    // which may lie elsewhere in the object. The thread is the kernel's thread id in lower-case
    // hex, while the handle is in upper case.
    std::string tail = ";0x" + hex(conn) + ";c1;thread 0x" + thread + "\n";

    testing::internal::CaptureStderr();
    object->logInfo("open: connection open.");
    object->logError("open: failed %d.", 2);
    // Platform codes are described by W6ErrGetDescrStr, the library's own codes by a text such as
    // 'MV:INVALIDARGUMENT'. The next call covers the second kind.
    object->logPlatformFailure("process", "W6MQGetMsg", W6ERR_MQ_CONNECTION_LOST);
    object->logFailure("init", "Scheme::make", MV_ERR_INVALIDARGUMENT);
    object->logInfo("%s", std::string(1500, 'y').c_str());
    std::vector<std::string> lines;
    std::istringstream out(testing::internal::GetCapturedStderr());
    // getline removes the newline, so it is put back to compare complete lines.
    for (std::string line; std::getline(out, line);)
        lines.push_back(line + "\n");
    // Must be an ASSERT, since the checks below index five lines.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "INFO    morva.connection: open: connection open." + tail);
    EXPECT_EQ(lines[1], "ERROR   morva.connection: open: failed 2." + tail);
    EXPECT_EQ(lines[2], std::string("ERROR   morva.connection: process: W6MQGetMsg failed with error: 0x6008. '") +
                            W6ErrGetDescrStr(W6ERR_MQ_CONNECTION_LOST) + "'" + tail);
    EXPECT_EQ(lines[3], "ERROR   morva.connection: init: Scheme::make failed with error: 0x20001. "
                        "'MV:INVALIDARGUMENT'" + tail);
    // The logger cuts the whole line again, so a long message loses the tail.
    EXPECT_EQ(lines[4], "INFO    morva.connection: " + std::string(1023, 'y') + "\n");
    mv_conn_destroy(conn);
}

// The listener takes the name that connections use as their category. The connection is still
// created, but without a logger, and its log calls then do nothing instead of failing.
TEST_F(Logging, ObjectWhoseCategoryNameIsTakenLogsNothing)
{
    open();
    testobj::script().reset();
    mv_listener_t *holder = nullptr;
    ASSERT_EQ(testobj::factory().newListener(*Environment::current(), nullptr, "tlsn://s;name=morva.connection",
                                             nullptr, nullptr, &holder),
              MV_ERR_OK);
    mv_conn_t *conn = nullptr;
    ASSERT_EQ(testobj::factory().newConnection(*Environment::current(), "tcon://h:1", &conn), MV_ERR_OK);
    auto *object = dynamic_cast<morva::MorvaObj *>(conn);
    EXPECT_EQ(object->logger(), nullptr);
    testing::internal::CaptureStderr();
    object->logError("nobody hears this");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    mv_conn_destroy(conn);
    mv_lsn_destroy(holder);
}

// Platform-log loggers: "log=w6:<name>".
class PlatformLogging : public EnvTest {
protected:
    // SetUp points W6_LOG_DIR at "logs", so the main log "w6syslog" ends up in logs/w6syslog.log.
    std::string logFile(const std::string &name) { return TempDir::read(dir_.file("logs/" + name + ".log")); }

    // Category of a logger made now, and whether it writes to stderr.
    bool writesToStdErr(const char *category)
    {
        mv_logger_t *logger = nullptr;
        EXPECT_EQ(mv_logger_get(category, &logger), MV_ERR_OK);
        // The sink is fixed when a logger is made, so its class tells where its lines go.
        bool stdErr = dynamic_cast<morva::LoggerStdErr *>(logger) != nullptr;
        // Drops the reference so that the category does not stay registered. Otherwise a later
        // call would get this logger back instead of a newly chosen one.
        mv_logger_destroy(logger);
        return stdErr;
    }
};

// The platform log is asked for, but no ini is open. New categories and the user logger both
// switch to standard error, so no message is lost.
TEST_F(PlatformLogging, WithoutIniEveryCategoryFallsBackToStdErr)
{
    open("log=w6:w6syslog;subsystems=");
    EXPECT_TRUE(writesToStdErr("morva.connection"));
    testing::internal::CaptureStderr();
    mv_log_info("to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "INFO    morva.user: to stderr\n");
}

// An open ini is not enough for a custom log: it also needs a section with the log's name, here
// [mylog].
TEST_F(PlatformLogging, CustomLogWithoutSectionFallsBackToStdErr)
{
    open("ini=" + writeIni("[other]\nx=1\n") + ";log=w6:mylog;subsystems=");
    EXPECT_TRUE(writesToStdErr("morva.connection"));
    EXPECT_TRUE(writesToStdErr("morva.listener"));
}

// The main log needs an open ini but no section of its own, as this ini has only [x].
TEST_F(PlatformLogging, MainLogReceivesTheLinesWithMappedSeverities)
{
    open("ini=" + writeIni("[x]\ny=1\n") + ";subsystems=");
    EXPECT_FALSE(writesToStdErr("morva.connection"));
    mv_logger_t *logger = nullptr;
    ASSERT_EQ(mv_logger_get("morva.listener", &logger), MV_ERR_OK);
    // Indexed by level from 0 to 6. Trace and debug share INFO with info, and notice is raised to
    // WARNING together with warn.
    const char *expected[] = {"INFO", "INFO", "INFO", "WARNING", "WARNING", "ERROR", "CRITICAL"};
    for (int32_t level = MV_LOG_TRACE; level <= MV_LOG_CRIT; ++level)
        mv_logger_msg(logger, level, "level %d", level);
    mv_logger_destroy(logger);
    std::string text = logFile("w6syslog");
    for (int32_t level = MV_LOG_TRACE; level <= MV_LOG_CRIT; ++level) {
        std::string line = std::string(" ") + expected[level];
        // Pads the blank and the severity to ten characters, the column width in the file: " INFO"
        // gets five blanks and " CRITICAL" one.
        line.resize(10, ' ');
        // MatchesRegex has to match the whole file, so both ends allow any text, newlines
        // included. The bracketed part of digits and colons differs from run to run and is matched
        // by shape alone.
        EXPECT_THAT(text, MatchesRegex("(.|\n)*" + line + "\\[[0-9:]+\\] morva.listener: level " +
                                       std::to_string(level) + "\n(.|\n)*"))
            << level;
    }
}

// The platform log is opened once and shared by three loggers: the user logger made by open() and
// the two made here.
TEST_F(PlatformLogging, CustomLogIsSharedByItsLoggersAndClosedWithTheLast)
{
    open("ini=" + writeIni("[mylog]\nfile=my.log\n") + ";log=w6:mylog;subsystems=");
    mv_logger_t *a = nullptr, *b = nullptr;
    ASSERT_EQ(mv_logger_get("cat.a", &a), MV_ERR_OK);
    ASSERT_EQ(mv_logger_get("cat.b", &b), MV_ERR_OK);
    EXPECT_EQ(dynamic_cast<morva::LoggerW6 *>(a) != nullptr, true);
    EXPECT_EQ(w6test_calls("W6LogCustOpen"), 1u);
    mv_logger_msg(a, MV_LOG_ERROR, "from a");
    mv_logger_msg(b, MV_LOG_INFO, "from b");
    // The user logger writes to the same log and goes last, with the
    // environment.
    mv_logger_destroy(a);
    mv_logger_destroy(b);
    // a and b are gone, but the user logger still writes to the log, so it may not be closed
    // before the environment is.
    EXPECT_EQ(w6test_calls("W6LogCustClose"), 0u);
    mv_env_close();
    EXPECT_EQ(w6test_calls("W6LogCustOpen"), 1u);
    EXPECT_EQ(w6test_calls("W6LogCustClose"), 1u);
    // The file is expected beside the ini, not in the "logs" directory that holds the main log.
    std::string text = TempDir::read(dir_.file("my.log"));
    EXPECT_THAT(text, HasSubstr("cat.a: from a\n"));
    EXPECT_THAT(text, HasSubstr("cat.b: from b\n"));
}

// The fault hits just the environment's own attempt. The user logger then opens the log, and the
// environment must count it as open from there on, so later categories use it too.
TEST_F(PlatformLogging, MainLogOpenedByALoggerWhenTheEnvironmentCouldNot)
{
    std::string ini = writeIni("[x]\ny=1\n");
    w6test_fail("W6LogOpen", W6ERR_LOG_FILE, 1);
    open("ini=" + ini + ";subsystems=");
    // The user logger of the default "w6:w6syslog" opened it on the second
    // try.
    EXPECT_EQ(w6test_calls("W6LogOpen"), 2u);
    EXPECT_TRUE(Environment::current()->mainLogOpen());
    EXPECT_FALSE(writesToStdErr("morva.connection"));
}

} // namespace
