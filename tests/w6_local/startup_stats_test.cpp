// Start-up counts of the two platform parts and the module statistics.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "common/module_stats.h"
#include "common/startup.h"
#include "w6repl.h"
#include "w6sys.h"

namespace {

// Function pointers let one test body run against both parts, which differ only in the functions
// called.
struct StartupPart {
    const char *name;
    uint32_t (*startup)();
    uint32_t (*cleanup)();
    bool (*started)();
};

class Startup : public testing::TestWithParam<StartupPart> {};

// The count belongs to the process, so the test relies on starting from zero and brings it back
// there. Two startups need two cleanups: the part is still up after the first and down after the
// second.
TEST_P(Startup, StaysUpUntilTheLastCleanupAndRefusesAnUnbalancedOne)
{
    const StartupPart &part = GetParam();
    EXPECT_FALSE(part.started());
    // A cleanup without a startup is refused and must not disturb the count, or the balanced calls
    // below would no longer add up.
    EXPECT_EQ(part.cleanup(), W6ERR_NOT_STARTED);
    ASSERT_EQ(part.startup(), W6ERR_OK);
    ASSERT_EQ(part.startup(), W6ERR_OK);
    EXPECT_TRUE(part.started());
    EXPECT_EQ(part.cleanup(), W6ERR_OK);
    EXPECT_TRUE(part.started());
    EXPECT_EQ(part.cleanup(), W6ERR_OK);
    EXPECT_FALSE(part.started());
    EXPECT_EQ(part.cleanup(), W6ERR_NOT_STARTED);
}

INSTANTIATE_TEST_SUITE_P(Parts, Startup,
                         testing::Values(StartupPart{"mq", W6MQStartup, W6MQCleanup, w6::mqStarted},
                                         StartupPart{"repl", W6ReplStartup, W6ReplCleanup, w6::replStarted}),
                         [](const testing::TestParamInfo<StartupPart> &info) { return info.param.name; });

TEST(StartupParts, AreIndependent)
{
    ASSERT_EQ(W6ReplStartup(), W6ERR_OK);
    // Starting one part must not raise the other's count. This relies on earlier tests having
    // balanced their own startups.
    EXPECT_FALSE(w6::mqStarted());
    EXPECT_TRUE(w6::replStarted());
    EXPECT_EQ(W6ReplCleanup(), W6ERR_OK);
}

struct VersionCase {
    const char *file;
    uint32_t major;
    uint32_t minor;
};

// Names the file in GoogleTest's failure output, where the struct would otherwise appear as raw
// bytes.
void PrintTo(const VersionCase &c, std::ostream *out)
{
    *out << c.file;
}

class ModuleVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(ModuleVersion, ReadFromTheFileName)
{
    w6::ModuleVersion version = w6::versionFromFileName(GetParam().file);
    EXPECT_EQ(version.major, GetParam().major) << GetParam().file;
    EXPECT_EQ(version.minor, GetParam().minor) << GetParam().file;
}

// The version is read from the numbers after ".so.", and a third number is ignored: 1.2.3 gives 1
// and 2. A missing minor is 0. A major that is not a number or does not fit 32 bits, such as
// 99999999999, gives 0 for both, even with a readable minor behind it.
INSTANTIATE_TEST_SUITE_P(Names, ModuleVersion,
                         testing::Values(VersionCase{"libmorva.so.1.2.3", 1, 2}, VersionCase{"libmorva.so.1", 1, 0},
                                         VersionCase{"libmorva.so", 0, 0}, VersionCase{"program", 0, 0},
                                         VersionCase{"libx.so.a.b", 0, 0}, VersionCase{"libx.so.7.", 7, 0},
                                         VersionCase{"libx.so.99999999999.1", 0, 0}));

std::string selfPath()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink does not terminate what it writes, so the string is built from the returned length.
    // A failure gives an empty path.
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

TEST(ModuleStats, RegistersAndUnregistersAModule)
{
    // The versions start at 9 so that the zeros expected below must have been written by the call;
    // the ids start at 0, which is never a valid id.
    uint32_t major = 9, minor = 9, first = 0, second = 0;
    char name[255], path[260];
    std::string self = selfPath();
    ASSERT_EQ(W6MQStatSetBinaryModuleVersion(self.c_str(), &major, &minor, &first, name, sizeof name, path,
                                             sizeof path),
              W6ERR_OK);
    EXPECT_NE(first, 0u);
    // This is the file name of the test program itself, so renaming the executable changes the
    // expected text. It has no ".so." part, which is why the version is 0.0.
    EXPECT_STREQ(name, "w6_local_tests");
    EXPECT_EQ(std::string(path), self);
    EXPECT_EQ(major, 0u);
    EXPECT_EQ(minor, 0u);
    ASSERT_EQ(W6MQStatSetBinaryModuleVersion(self.c_str(), &major, &minor, &second, name, sizeof name, path,
                                             sizeof path),
              W6ERR_OK);
    // Registering the same file again makes a second entry with its own id, and each must be
    // unregistered separately.
    EXPECT_NE(second, first);
    EXPECT_EQ(w6::ModuleStats::instance().count(), 2u);

    EXPECT_EQ(W6MQStatUnregisterModule(first), W6ERR_OK);
    EXPECT_EQ(W6MQStatUnregisterModule(first), W6ERR_NOT_FOUND);
    EXPECT_EQ(W6MQStatUnregisterModule(0), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MQStatUnregisterModule(second), W6ERR_OK);
    // The registry is one instance for the whole process, and the next test expects to find it
    // empty.
    EXPECT_EQ(w6::ModuleStats::instance().count(), 0u);
}

TEST(ModuleStats, RefusesBadArgumentsAndRegistersNothing)
{
    uint32_t major = 0, minor = 0, id = 0;
    char name[255], path[260], tiny[4];
    std::string self = selfPath();
    EXPECT_EQ(W6MQStatSetBinaryModuleVersion(nullptr, &major, &minor, &id, name, 255, path, 260),
              W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MQStatSetBinaryModuleVersion(self.c_str(), nullptr, &minor, &id, name, 255, path, 260),
              W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MQStatSetBinaryModuleVersion(self.c_str(), &major, &minor, nullptr, name, 255, path, 260),
              W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MQStatSetBinaryModuleVersion("/no/such/module.so", &major, &minor, &id, name, 255, path, 260),
              W6ERR_NOT_FOUND);
    // Four bytes cannot hold the module's name. The call has to fail as a whole: the checks below
    // want no id given out and no entry left behind.
    EXPECT_EQ(W6MQStatSetBinaryModuleVersion(self.c_str(), &major, &minor, &id, tiny, sizeof tiny, path, 260),
              W6ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(w6::ModuleStats::instance().count(), 0u);
}

} // namespace
