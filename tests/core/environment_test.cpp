// mv_env_open / mv_env_close: settings, platform parts, logging set-up,
// statistics and the scheme repository.
#include <gtest/gtest.h>

#include "core/environment.h"
#include "core/logger_null.h"
#include "core/module_statistics.h"
#include "env_fixture.h"

namespace {

using morva::Environment;
using morva::LogType;

// Gives the tests below the environment that the C calls open and close. They drive mv_env_open
// and mv_env_close from outside, then compare the state read through env() with the platform calls
// counted by w6test_calls.
class EnvironmentTest : public EnvTest {
protected:
    // Needs a successful open before it: current() is null after a close or a failed open, and
    // this dereferences it unchecked.
    Environment &env() { return *Environment::current(); }
};

// Calls mv_env_open directly because the fixture's open() would pass "log=std;subsystems=".
// Without a subsystems key both parts start, while an empty value starts none.
TEST_F(EnvironmentTest, NullSettingsOpenWithAllDefaults)
{
    ASSERT_EQ(mv_env_open(nullptr), MV_ERR_OK);
    // Must be an ASSERT, since the env() calls that follow would dereference null.
    ASSERT_NE(Environment::current(), nullptr);
    EXPECT_TRUE(env().mqStarted());
    EXPECT_TRUE(env().replStarted());
    EXPECT_TRUE(env().mainLogOpen());
    EXPECT_EQ(env().logType(), LogType::W6);
    EXPECT_EQ(env().logName(), "w6syslog");
    EXPECT_EQ(env().schemeRepository(), "DERIX_MSGSCHEMA");
    EXPECT_EQ(w6test_calls("W6MQStartup"), 1u);
    EXPECT_EQ(w6test_calls("W6ReplStartup"), 1u);
}

// The two flags are the expected running states and also the expected call counts: true means one
// startup and one cleanup, false means none of either.
struct SubsystemsCase {
    const char *name;
    const char *settings;
    bool mq;
    bool repl;
};

class Subsystems : public EnvironmentTest, public testing::WithParamInterface<SubsystemsCase> {};

// A part that was not started must not be cleaned up either, so each cleanup count mirrors its
// startup count.
TEST_P(Subsystems, StartWhatTheSettingNames)
{
    open(GetParam().settings);
    EXPECT_EQ(env().mqStarted(), GetParam().mq);
    EXPECT_EQ(env().replStarted(), GetParam().repl);
    EXPECT_EQ(w6test_calls("W6MQStartup"), GetParam().mq ? 1u : 0u);
    EXPECT_EQ(w6test_calls("W6ReplStartup"), GetParam().repl ? 1u : 0u);
    // Closes here, not in TearDown, so that the cleanups can be counted. env() may not be used
    // after this; the second close in TearDown finds no environment and is harmless.
    mv_env_close();
    EXPECT_EQ(w6test_calls("W6MQCleanup"), GetParam().mq ? 1u : 0u);
    EXPECT_EQ(w6test_calls("W6ReplCleanup"), GetParam().repl ? 1u : 0u);
}

// The value is searched for the part names, not split into words: "xmqx" contains "mq" and so
// starts messaging. Order and blanks therefore make no difference, as "replclient, mq" shows.
INSTANTIATE_TEST_SUITE_P(
    Settings, Subsystems,
    testing::Values(SubsystemsCase{"Both", "subsystems=mq,replclient", true, true},
                    SubsystemsCase{"BothReversed", "subsystems=replclient, mq", true, true},
                    SubsystemsCase{"None", "subsystems=", false, false},
                    SubsystemsCase{"MqOnly", "subsystems=mq", true, false},
                    SubsystemsCase{"ReplOnly", "subsystems=replclient", false, true},
                    SubsystemsCase{"AnywhereInTheText", "subsystems=xmqx", true, false}),
    [](const testing::TestParamInfo<SubsystemsCase> &info) { return info.param.name; });

// The log field is the text after "log=". nullUserLogger is true when the setting leaves the
// discarding user logger in place.
struct LogCase {
    const char *name;
    const char *log;
    LogType type;
    const char *logName;
    bool nullUserLogger;
};

class LogSetting : public EnvironmentTest, public testing::WithParamInterface<LogCase> {};

TEST_P(LogSetting, ChoosesTypeAndName)
{
    open(std::string("subsystems=;log=") + GetParam().log);
    EXPECT_EQ(env().logType(), GetParam().type);
    EXPECT_EQ(env().logName(), GetParam().logName);
    EXPECT_EQ(dynamic_cast<morva::LoggerNull *>(env().userLogger()) != nullptr, GetParam().nullUserLogger);
}

// The text is split at its first colon, so "w6:a:b" gives type w6 and name "a:b". Without a colon
// the name is empty, not "w6syslog". The user logger stays the null one just for "std:w6syslog",
// where both type and name equal what is stored; plain "std" differs in the name.
INSTANTIATE_TEST_SUITE_P(
    Settings, LogSetting,
    testing::Values(LogCase{"Std", "std", LogType::StdErr, "", false},
                    LogCase{"UnknownTypeIsStd", "xyz", LogType::StdErr, "", false},
                    LogCase{"W6Custom", "w6:mylog", LogType::W6, "mylog", false},
                    LogCase{"SameAsStored", "std:w6syslog", LogType::StdErr, "w6syslog", true},
                    LogCase{"FirstColonSplits", "w6:a:b", LogType::W6, "a:b", false},
                    LogCase{"LoneColonIsAType", ":", LogType::StdErr, "", false},
                    LogCase{"EmptyName", "w6:", LogType::W6, "", false}),
    [](const testing::TestParamInfo<LogCase> &info) { return info.param.name; });

// The texts hold a repeated key, an entry without "=" and an unclosed quote. The second also names
// an ini and a subsystem around the bad entry, so the zero counts show that the whole text is
// checked before the platform is touched.
TEST_F(EnvironmentTest, FaultySettingsStartNothingAndLeaveNoEnvironment)
{
    for (const char *settings : {"a=1;a=2", "ini=x;junk;subsystems=mq", "log=\"std"}) {
        EXPECT_EQ(mv_env_open(settings), MV_ERR_INVALIDARGUMENT) << settings;
        EXPECT_EQ(Environment::current(), nullptr);
    }
    EXPECT_EQ(w6test_calls("W6MQStartup"), 0u);
    EXPECT_EQ(w6test_calls("W6IniOpen"), 0u);
    EXPECT_EQ(w6test_calls("W6LogOpen"), 0u);
    // A refused text must not block a later open in the same process.
    EXPECT_EQ(mv_env_open("subsystems="), MV_ERR_OK);
}

TEST_F(EnvironmentTest, SecondOpenIsRefusedAndLeavesTheFirstAlone)
{
    open("subsystems=mq;log=std");
    Environment *first = Environment::current();
    // Serves as a marker: it can still be read after the refused open only if the first
    // environment's store was left alone.
    ASSERT_EQ(mv_config_put("k.v", "1", 0), MV_ERR_OK);
    EXPECT_EQ(mv_env_open("subsystems=replclient"), MV_ERR_INCORRECTSTATE);
    EXPECT_EQ(Environment::current(), first);
    EXPECT_FALSE(env().replStarted());
    char value[8];
    // Passes the buffer's capacity into the call; "1" needs two bytes with its terminator.
    uint32_t size = sizeof value;
    EXPECT_EQ(mv_config_get("k.v", value, &size), MV_ERR_OK);
}

TEST_F(EnvironmentTest, CloseWithoutEnvironmentIsOk)
{
    EXPECT_EQ(mv_env_close(), MV_ERR_OK);
    EXPECT_EQ(mv_env_close(), MV_ERR_OK);
    EXPECT_EQ(w6test_calls("W6LogClose"), 0u);
}

// mqCleanups follows from the start order. Messaging starts first, so its own failure leaves
// nothing to stop (0), while a replication failure must stop the messaging already running (1).
struct StartFailure {
    const char *name;
    const char *function;
    uint32_t mqCleanups;
};

class PlatformStartFailure : public EnvironmentTest, public testing::WithParamInterface<StartFailure> {};

// A part that does not start leaves no environment and stops what the same
// call started, so that the next open reads its own ini.
TEST_P(PlatformStartFailure, LeavesNothingRunning)
{
    // The two files differ in scheme_repo, so the name read at the end tells which ini is in use.
    // FIRST would mean that the failed open had left its ini open.
    std::string first = writeIni("[morva]\nscheme_repo=FIRST\n", "first.ini");
    std::string second = writeIni("[morva]\nscheme_repo=SECOND\n", "second.ini");
    // The last argument limits the fault to one call, so the second open below succeeds without
    // clearing the rule.
    w6test_fail(GetParam().function, W6ERR_INTERNAL, 1);
    EXPECT_EQ(mv_env_open(("ini=" + first).c_str()), MV_ERR_INTERNAL);
    EXPECT_EQ(Environment::current(), nullptr);
    EXPECT_EQ(W6IniIsOpened(), 0);
    EXPECT_EQ(w6test_calls("W6MQCleanup"), GetParam().mqCleanups);
    EXPECT_EQ(w6test_calls("W6ReplCleanup"), 0u);
    // The bad-state answer shows that the main log was already closed when the open failed.
    EXPECT_EQ(W6LogClose(), W6ERR_BAD_STATE);

    open("ini=" + second);
    EXPECT_EQ(env().schemeRepository(), "SECOND");
}

INSTANTIATE_TEST_SUITE_P(Parts, PlatformStartFailure,
                         testing::Values(StartFailure{"Messaging", "W6MQStartup", 0},
                                         StartFailure{"Replication", "W6ReplStartup", 1}),
                         [](const testing::TestParamInfo<StartFailure> &info) { return info.param.name; });

// The settings name no subsystems, so both parts run and both cleanups are due, along with the ini
// and the main log.
TEST_F(EnvironmentTest, CloseStopsThePlatformParts)
{
    open("ini=" + writeIni("[x]\ny=1\n"));
    mv_env_close();
    EXPECT_EQ(Environment::current(), nullptr);
    EXPECT_EQ(w6test_calls("W6ReplCleanup"), 1u);
    EXPECT_EQ(w6test_calls("W6MQCleanup"), 1u);
    EXPECT_EQ(W6IniIsOpened(), 0);
    EXPECT_EQ(W6LogClose(), W6ERR_BAD_STATE);
}

TEST_F(EnvironmentTest, MissingIniAndUnopenableMainLogAreNoErrors)
{
    // Fails the environment's own attempt to open the main log. With log=std no platform logger
    // tries again, so mainLogOpen() stays false.
    w6test_fail("W6LogOpen", W6ERR_LOG_FILE, 1);
    open("ini=" + dir_.file("missing.ini") + ";log=std;subsystems=");
    EXPECT_FALSE(env().mainLogOpen());
    EXPECT_EQ(W6IniIsOpened(), 0);
    EXPECT_EQ(env().schemeRepository(), "DERIX_MSGSCHEMA");
}

// The counts add up over both environments: one registration each, so the second open brings the
// total to 2.
TEST_F(EnvironmentTest, LibraryStatisticsAreRegisteredPerEnvironment)
{
    open();
    EXPECT_EQ(w6test_calls("W6MQStatSetBinaryModuleVersion"), 1u);
    mv_env_close();
    EXPECT_EQ(w6test_calls("W6MQStatUnregisterModule"), 1u);
    open("subsystems=;platform=net");
    // The binding module is not loaded here, so only the library counts.
    EXPECT_EQ(w6test_calls("W6MQStatSetBinaryModuleVersion"), 2u);
}

// A failed registration does not fail the open, and close then has nothing to unregister. The
// total of 2 includes the failed call.
TEST_F(EnvironmentTest, FailedStatisticsAreTriedAgainByTheNextEnvironment)
{
    w6test_fail("W6MQStatSetBinaryModuleVersion", W6ERR_INTERNAL, 1);
    open();
    mv_env_close();
    EXPECT_EQ(w6test_calls("W6MQStatUnregisterModule"), 0u);
    open();
    EXPECT_EQ(w6test_calls("W6MQStatSetBinaryModuleVersion"), 2u);
    mv_env_close();
    EXPECT_EQ(w6test_calls("W6MQStatUnregisterModule"), 1u);
}

struct RepositoryCase {
    const char *name;
    const char *ini;
    const char *repository;
};

class SchemeRepository : public EnvironmentTest, public testing::WithParamInterface<RepositoryCase> {};

TEST_P(SchemeRepository, ComesFromTheMorvaSection)
{
    open("ini=" + writeIni(GetParam().ini) + ";subsystems=;log=std");
    EXPECT_EQ(env().schemeRepository(), GetParam().repository);
}

// A missing or empty value gives the default name. The default is chosen before the cut at the
// semicolon: ";x" is not empty, so it is cut to "" and stays empty.
INSTANTIATE_TEST_SUITE_P(
    Inis, SchemeRepository,
    testing::Values(RepositoryCase{"Given", "[morva]\nscheme_repo=MYREPO\n", "MYREPO"},
                    RepositoryCase{"CutAtSemicolon", "[morva]\nscheme_repo=MYREPO;extra\n", "MYREPO"},
                    RepositoryCase{"Missing", "[morva]\nother=1\n", "DERIX_MSGSCHEMA"},
                    RepositoryCase{"Empty", "[morva]\nscheme_repo=\n", "DERIX_MSGSCHEMA"},
                    RepositoryCase{"OnlySemicolon", "[morva]\nscheme_repo=;x\n", ""}),
    [](const testing::TestParamInfo<RepositoryCase> &info) { return info.param.name; });

// Entries are stored as section.key, so [b] y=2 is found as "b.y". The size of 2 shows that
// nothing else is put into the store.
TEST_F(EnvironmentTest, ProcessIniIsLoadedIntoTheConfiguration)
{
    open("ini=" + writeIni("[a]\nx=1\n[b]\ny=2\n") + ";subsystems=;log=std");
    EXPECT_EQ(env().configuration().size(), 2u);
    char value[8];
    uint32_t size = sizeof value;
    ASSERT_EQ(mv_config_get("b.y", value, &size), MV_ERR_OK);
    EXPECT_STREQ(value, "2");
}

// The logger is deliberately not released before the close. The next environment must not know it,
// and generated names must start again at noname1.
TEST_F(EnvironmentTest, ReopeningStartsFromAnEmptyRegistryAndStore)
{
    open();
    mv_config_put("k", "v", 0);
    mv_logger_t *logger = nullptr;
    ASSERT_EQ(mv_logger_get("cat", &logger), MV_ERR_OK);
    mv_env_close();
    open();
    EXPECT_EQ(env().configuration().size(), 0u);
    EXPECT_EQ(env().registry().nextNoname(), "noname1");
    EXPECT_FALSE(env().registry().isRegistered(logger));
    // The test still owns this logger, because close did not delete it and the new environment has
    // no record of it.
    delete logger;
}

} // namespace

namespace {

// The short name "libw6.so" must find the versioned file, but "ibw6.so" must not match as a mere
// tail of it. The statically linked library has no module of its own and gives an empty path. The
// last check relies on the test program's name containing "core_tests".
TEST(ModuleLookup, FindsLoadedSharedObjectsByFileNameAndVersionedName)
{
    // This program links the platform as a shared object and the library
    // statically.
    std::string platform = morva::ModuleStatistics::findLoadedModule("libw6.so");
    EXPECT_NE(platform.find("libw6.so.1"), std::string::npos) << platform;
    EXPECT_EQ(morva::ModuleStatistics::findLoadedModule("libmorva.so"), "");
    EXPECT_EQ(morva::ModuleStatistics::findLoadedModule("ibw6.so"), "");
    EXPECT_NE(morva::ModuleStatistics::programPath().find("core_tests"), std::string::npos);
}

} // namespace
