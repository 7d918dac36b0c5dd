// The W6Ini* functions: process ini, custom ini handles, reads and walks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"
#include "testing.h"
#include "w6sys.h"

namespace {

// The y value holds a reference, section b repeats its key and the last section has no keys, so
// raw reads, repeated keys and empty sections are all checked against one text. Expected values
// further down, such as the 18-byte block of section b, are worked out from it.
const char kIni[] = "[a]\nx=1\ny=${a.x}2\n[b]\nk=first\nk=second\n[empty]\n";

// GoogleTest builds a new fixture for each test, so each one reads its own copy of the ini in its
// own directory. The process ini is different: it lives outside the fixture and outlasts it.
class IniApi : public testing::Test {
protected:
    void SetUp() override { path_ = dir_.write("app.ini", kIni); }
    void TearDown() override
    {
        // A process ini left open would make the next test's W6IniOpen return W6ERR_BAD_STATE.
        // TearDown also runs after a failed ASSERT, so a test that stops halfway is covered as
        // well.
        if (W6IniIsOpened())
            W6IniClose();
    }

    TempDir dir_;
    std::string path_;
};

TEST_F(IniApi, ProcessIniOpensOnceAndCloses)
{
    EXPECT_EQ(W6IniIsOpened(), 0);
    EXPECT_EQ(W6IniClose(), W6ERR_INI_NOT_OPEN);
    ASSERT_EQ(W6IniOpen(path_.c_str()), W6ERR_OK);
    EXPECT_NE(W6IniIsOpened(), 0);
    // A second open is refused even for the same path, and it leaves the first one in place: the
    // close that follows still succeeds.
    EXPECT_EQ(W6IniOpen(path_.c_str()), W6ERR_BAD_STATE);
    EXPECT_EQ(W6IniClose(), W6ERR_OK);
    EXPECT_EQ(W6IniIsOpened(), 0);
}

TEST_F(IniApi, OpenRefusesMissingFilesAndBadArguments)
{
    W6HINI handle = 0;
    EXPECT_EQ(W6IniOpen(dir_.file("missing.ini").c_str()), W6ERR_INI_FILE);
    EXPECT_EQ(W6IniOpen(nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6IniOpen(""), W6ERR_INVALID_ARGUMENT);
    // None of the refused opens may leave the process ini half open.
    EXPECT_EQ(W6IniIsOpened(), 0);
    EXPECT_EQ(W6IniCustOpen(&handle, dir_.file("missing.ini").c_str()), W6ERR_INI_FILE);
    EXPECT_EQ(W6IniCustOpen(nullptr, path_.c_str()), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6IniCustOpen(&handle, nullptr), W6ERR_INVALID_ARGUMENT);
}

TEST_F(IniApi, CustomHandlesAreDistinctAndNotReused)
{
    W6HINI first = 0, second = 0, third = 0;
    ASSERT_EQ(W6IniCustOpen(&first, path_.c_str()), W6ERR_OK);
    ASSERT_EQ(W6IniCustOpen(&second, path_.c_str()), W6ERR_OK);
    EXPECT_NE(first, second);
    EXPECT_NE(first, 0);
    EXPECT_NE(first, W6INI_PROCESS);
    EXPECT_EQ(W6IniCustClose(first), W6ERR_OK);
    // The closed handle is unknown from here on. The third open must then give a new number, so
    // that a stale copy of the first handle cannot reach a newer ini.
    EXPECT_EQ(W6IniCustClose(first), W6ERR_NOT_FOUND);
    ASSERT_EQ(W6IniCustOpen(&third, path_.c_str()), W6ERR_OK);
    EXPECT_NE(third, first);
    // The process ini has a close function of its own; its constant is refused as an argument here
    // rather than reported as not found.
    EXPECT_EQ(W6IniCustClose(W6INI_PROCESS), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6IniCustClose(second), W6ERR_OK);
    EXPECT_EQ(W6IniCustClose(third), W6ERR_OK);
}

// The size is what the call is told, not the real size of the buffer. It may be smaller, to force
// a cut, but must not exceed the 64 bytes the test provides.
struct GetStrCase {
    const char *name;
    const char *section;
    const char *key;
    const char *def;
    uint32_t size;
    const char *expected;
};

// IniApi already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class IniGetStr : public IniApi, public testing::WithParamInterface<GetStrCase> {};

TEST_P(IniGetStr, CopiesValueOrDefaultCut)
{
    const GetStrCase &c = GetParam();
    ASSERT_EQ(W6IniOpen(path_.c_str()), W6ERR_OK);
    char buffer[64];
    // The non-zero fill ensures that a terminator found after the call was written by the call and
    // was not there by chance.
    std::memset(buffer, '#', sizeof buffer);
    uint32_t copied = W6IniCustGetStr(W6INI_PROCESS, buffer, c.size, c.section, c.key, c.def);
    EXPECT_STREQ(buffer, c.expected);
    // The result counts the characters copied without the terminator: "first" read with a size of
    // 4 leaves "fir" and returns 3.
    EXPECT_EQ(copied, std::strlen(c.expected));
}

// A cut keeps one byte for the terminator, for values and defaults alike: "default" with a size of
// 3 becomes "de", and a size of 1 leaves an empty string.
const GetStrCase kGetStrCases[] = {
    {"Value", "a", "x", "d", 64, "1"},
    {"ValueIsRaw", "a", "y", "d", 64, "${a.x}2"},
    {"FirstOfRepeatedKey", "b", "k", "d", 64, "first"},
    {"MissingKeyGivesDefault", "a", "zz", "dflt", 64, "dflt"},
    {"MissingSectionGivesDefault", "zz", "x", "dflt", 64, "dflt"},
    {"NullDefaultIsEmpty", "a", "zz", nullptr, 64, ""},
    {"NullKeyGivesDefault", "a", nullptr, "dflt", 64, "dflt"},
    {"CutToBuffer", "b", "k", "d", 4, "fir"},
    {"DefaultCutToBuffer", "a", "zz", "default", 3, "de"},
    {"OneByteBufferHoldsTerminator", "a", "x", "d", 1, ""},
};

// The name field becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IniGetStr, testing::ValuesIn(kGetStrCases),
                         [](const testing::TestParamInfo<GetStrCase> &info) { return info.param.name; });

TEST_F(IniApi, GetStrWithoutBufferOrOpenIniCopiesNothingOrTheDefault)
{
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(W6IniCustGetStr(W6INI_PROCESS, nullptr, 8, "a", "x", "d"), 0u);
    // A size of 0 has no room even for a terminator, so the buffer must keep its x characters.
    EXPECT_EQ(W6IniCustGetStr(W6INI_PROCESS, buffer, 0, "a", "x", "d"), 0u);
    EXPECT_STREQ(buffer, "xxxxxxx");
    // No process ini open: the key is absent, so the default is copied.
    EXPECT_EQ(W6IniCustGetStr(W6INI_PROCESS, buffer, 8, "a", "x", "d"), 1u);
    EXPECT_STREQ(buffer, "d");
    // A handle that was never opened is treated like an absent key: the default is copied and no
    // error is given.
    EXPECT_EQ(W6IniCustGetStr(12345, buffer, 8, "a", "x", "dd"), 2u);
    EXPECT_STREQ(buffer, "dd");
}

TEST_F(IniApi, GetSectionGivesKeyValueBlock)
{
    W6HINI ini = 0;
    ASSERT_EQ(W6IniCustOpen(&ini, path_.c_str()), W6ERR_OK);
    // The length is given because a string built from the pointer alone would end at the first
    // null. The entries take 8 and 9 bytes with their terminators, and one more null closes the
    // block: 18.
    const std::string expected("k=first\0k=second\0\0", 18);

    uint32_t size = 0;
    // A null buffer with a size of 0 asks for the space needed.
    EXPECT_EQ(W6IniCustGetSection(ini, nullptr, &size, "b"), W6ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, expected.size());

    char small[10];
    // The size goes in as capacity and comes out as the length needed, so it must be set again
    // before each call. Ten bytes would hold the first entry, yet the call refuses instead of
    // giving part of the block.
    size = sizeof small;
    EXPECT_EQ(W6IniCustGetSection(ini, small, &size, "b"), W6ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, expected.size());

    char buffer[64];
    size = sizeof buffer;
    ASSERT_EQ(W6IniCustGetSection(ini, buffer, &size, "b"), W6ERR_OK);
    EXPECT_EQ(std::string(buffer, size), expected);

    // An empty section and a missing one look the same here: success with a size of 0, without
    // even the closing null.
    for (const char *section : {"empty", "missing"}) {
        size = sizeof buffer;
        EXPECT_EQ(W6IniCustGetSection(ini, buffer, &size, section), W6ERR_OK) << section;
        EXPECT_EQ(size, 0u) << section;
    }
    EXPECT_EQ(W6IniCustClose(ini), W6ERR_OK);
}

TEST_F(IniApi, GetSectionErrors)
{
    char buffer[16];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(W6IniCustGetSection(W6INI_PROCESS, buffer, &size, "a"), W6ERR_INI_NOT_OPEN);
    // No ini is open in this test, so these results also show that bad arguments are reported
    // ahead of the missing ini.
    EXPECT_EQ(W6IniCustGetSection(W6INI_PROCESS, buffer, nullptr, "a"), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6IniCustGetSection(W6INI_PROCESS, buffer, &size, nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6IniCustGetSection(W6INI_PROCESS, nullptr, &size, "a"), W6ERR_INVALID_ARGUMENT);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Passed as the context of both callbacks. The default limit is never reached, so a walk runs to
// its end unless a test lowers it.
struct Walk {
    Pairs seen;
    size_t stopAfter = SIZE_MAX;
};

int onSection(const char *section, void *context)
{
    auto *walk = static_cast<Walk *>(context);
    walk->seen.emplace_back(section, "");
    // The entry is stored before the limit is checked, so a limit of 1 records one entry and then
    // stops the walk.
    return walk->seen.size() >= walk->stopAfter ? 1 : 0;
}

int onKey(const char *section, const char *key, const char *value, void *context)
{
    auto *walk = static_cast<Walk *>(context);
    // Section and key are joined so that comparing the pairs also checks the section argument. The
    // strings are copies and stay valid after the callback returns.
    walk->seen.emplace_back(std::string(section) + "." + key, value);
    return walk->seen.size() >= walk->stopAfter ? 1 : 0;
}

TEST_F(IniApi, EnumeratesSectionsAndKeysInFileOrder)
{
    ASSERT_EQ(W6IniOpen(path_.c_str()), W6ERR_OK);
    Walk sections;
    ASSERT_EQ(W6IniCustEnumSections(W6INI_PROCESS, onSection, &sections), W6ERR_OK);
    EXPECT_EQ(sections.seen, (Pairs{{"a", ""}, {"b", ""}, {"empty", ""}}));

    Walk keys;
    ASSERT_EQ(W6IniCustEnumKeys(W6INI_PROCESS, "b", onKey, &keys), W6ERR_OK);
    // The walk reports both values of the repeated key, while W6IniCustGetStr gives only the
    // first.
    EXPECT_EQ(keys.seen, (Pairs{{"b.k", "first"}, {"b.k", "second"}}));
}

TEST_F(IniApi, NonZeroAnswerStopsTheWalk)
{
    ASSERT_EQ(W6IniOpen(path_.c_str()), W6ERR_OK);
    Walk sections;
    sections.stopAfter = 1;
    // Stopping early is a normal end and not an error, so the result is still W6ERR_OK.
    EXPECT_EQ(W6IniCustEnumSections(W6INI_PROCESS, onSection, &sections), W6ERR_OK);
    EXPECT_EQ(sections.seen.size(), 1u);
    Walk keys;
    keys.stopAfter = 1;
    EXPECT_EQ(W6IniCustEnumKeys(W6INI_PROCESS, "a", onKey, &keys), W6ERR_OK);
    EXPECT_EQ(keys.seen, (Pairs{{"a.x", "1"}}));
}

TEST_F(IniApi, EnumerationErrors)
{
    Walk walk;
    EXPECT_EQ(W6IniCustEnumSections(W6INI_PROCESS, onSection, &walk), W6ERR_INI_NOT_OPEN);
    EXPECT_EQ(W6IniCustEnumKeys(W6INI_PROCESS, "a", onKey, &walk), W6ERR_INI_NOT_OPEN);
    ASSERT_EQ(W6IniOpen(path_.c_str()), W6ERR_OK);
    EXPECT_EQ(W6IniCustEnumSections(W6INI_PROCESS, nullptr, &walk), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6IniCustEnumKeys(W6INI_PROCESS, nullptr, onKey, &walk), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6IniCustEnumKeys(W6INI_PROCESS, "a", nullptr, &walk), W6ERR_INVALID_ARGUMENT);
    // A missing section is an error for the key walk, unlike W6IniCustGetSection, which succeeds
    // with a size of 0.
    EXPECT_EQ(W6IniCustEnumKeys(W6INI_PROCESS, "missing", onKey, &walk), W6ERR_INI_NO_SECTION);
    EXPECT_TRUE(walk.seen.empty());
}

// A walk that held a non-recursive lock while calling back would hang in this test.
TEST_F(IniApi, CallbackMayCallBackIntoTheIniFunctions)
{
    ASSERT_EQ(W6IniOpen(path_.c_str()), W6ERR_OK);
    struct Reentry {
        // A static member has no object behind it, so it converts to the plain function pointer
        // the walk takes; the results travel through the context.
        static int onSection(const char *section, void *context)
        {
            auto *values = static_cast<std::vector<std::string> *>(context);
            char buffer[32];
            W6IniCustGetStr(W6INI_PROCESS, buffer, sizeof buffer, section, "x", "-");
            values->push_back(buffer);
            return 0;
        }
    };
    std::vector<std::string> values;
    ASSERT_EQ(W6IniCustEnumSections(W6INI_PROCESS, Reentry::onSection, &values), W6ERR_OK);
    // Only section a has the key x; the other two give the default "-".
    EXPECT_EQ(values, (std::vector<std::string>{"1", "-", "-"}));
}

TEST_F(IniApi, FaultPointMakesTheNextCallFail)
{
    // The armed fault hits one open, which returns the given code and leaves the ini closed. The
    // open after it works again, so nothing stays armed for later tests.
    w6test_fail("W6IniOpen", W6ERR_INTERNAL, 1);
    EXPECT_EQ(W6IniOpen(path_.c_str()), W6ERR_INTERNAL);
    EXPECT_EQ(W6IniIsOpened(), 0);
    EXPECT_EQ(W6IniOpen(path_.c_str()), W6ERR_OK);
}

} // namespace
