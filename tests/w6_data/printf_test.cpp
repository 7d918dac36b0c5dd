// The platform's printf: "%B", "%.*Z", the C conversions, snprintf's
// contract and W6SysMPrintf's two result conventions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "testing.h"
#include "w6sys.h"

namespace {

// Checks the platform's formatter through W6SysSNPrintf, which fills a caller's buffer, and
// W6SysMPrintf, which allocates a text that W6SysFreePrintfMemory releases. The result of the
// second depends on the format: a length in general, but a code with 0 for success when the format
// holds only a byte conversion. Most failure tests look at the output as well as the result, since
// a failed call must leave an empty text or a null pointer. The last test covers W6TimeGetCurrent,
// reading its 10 bytes back into a calendar time.
const uint8_t kDecimal[] = {5, 16, 0x80, 0, 0, 0, 1, 23, 45, 0, 0}; // d16.5 -123.45
// Passed to %B where a failure is wanted; both functions must refuse it.
const uint8_t kBadDecimal[] = {1, 3, 100, 0};

class PrintfTest : public ::testing::Test {
protected:
    void TearDown() override { w6test_reset(); }
};

TEST_F(PrintfTest, DecimalAndBytesConversions)
{
    char buffer[64];
    const uint8_t bytes[] = {0x01, 0x00, 0xAB};
    // %.*Z takes an int count and then the pointer, while %.2Z has the count in the format and
    // takes only the pointer. A zero byte does not end the run, and count 0 prints nothing even
    // with a null pointer.
    int n = W6SysSNPrintf(buffer, sizeof buffer, "[%B] [%.*Z] [%.2Z] [%.*Z]", kDecimal, 3, bytes, bytes, 0,
                          static_cast<const void *>(nullptr));
    EXPECT_STREQ(buffer, "[-123.45000] [0100AB] [0100] []");
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
}

TEST_F(PrintfTest, CConversionsTakeTheirArgumentsInOrder)
{
    // Mixed widths around the platform's own conversions: a wrong va_arg
    // type would shift every later value.
    char ours[256], reference[256];
    long long big = -1234567890123LL;
    // %*d and %.*s each use up an extra int before their value. 300 printed with %hhu keeps only
    // its low byte, 300 - 256 = 44.
    W6SysSNPrintf(ours, sizeof ours, "%d|%B|%5.2f|%-4s|%lld|%*d|%.*s|%zu|%c|%05x|%hhu|%Lf|%%", -7, kDecimal, 3.14159,
                  "ab", big, 6, 42, 2, "xyz", size_t{99}, 'q', 255u, 300, 2.5L);
    // The C library serves as the reference: same format and arguments, with %B replaced by %s and
    // the expected decimal text.
    std::snprintf(reference, sizeof reference, "%d|%s|%5.2f|%-4s|%lld|%*d|%.*s|%zu|%c|%05x|%hhu|%Lf|%%", -7,
                  "-123.45000", 3.14159, "ab", big, 6, 42, 2, "xyz", size_t{99}, 'q', 255u, 300, 2.5L);
    EXPECT_STREQ(ours, reference);
}

TEST_F(PrintfTest, SnprintfContract)
{
    char buffer[4];
    std::memset(buffer, 'x', sizeof buffer);
    // Four bytes hold three characters and the zero, but the result is the full length 6, so a
    // result not below the buffer size means the text was cut.
    EXPECT_EQ(W6SysSNPrintf(buffer, sizeof buffer, "%s", "abcdef"), 6);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(W6SysSNPrintf(nullptr, 0, "%B", kDecimal), 10) << "size only";
    int count = -1;
    // %n stores the number of characters produced so far, 2 after "ab", and prints nothing itself.
    W6SysSNPrintf(buffer, sizeof buffer, "ab%nc", &count);
    EXPECT_EQ(count, 2);
}

TEST_F(PrintfTest, FailuresAreNegative)
{
    char buffer[16];
    const uint8_t bytes[] = {1};
    EXPECT_LT(W6SysSNPrintf(buffer, sizeof buffer, "%B", kBadDecimal), 0);
    EXPECT_LT(W6SysSNPrintf(buffer, sizeof buffer, "%B", static_cast<const void *>(nullptr)), 0);
    EXPECT_LT(W6SysSNPrintf(buffer, sizeof buffer, "%.*Z", -1, bytes), 0);
    EXPECT_LT(W6SysSNPrintf(buffer, sizeof buffer, "%.*Z", 2, static_cast<const void *>(nullptr)), 0);
    EXPECT_LT(W6SysSNPrintf(buffer, sizeof buffer, "%5B", kDecimal), 0) << "%B takes no width";
    EXPECT_LT(W6SysSNPrintf(buffer, sizeof buffer, "%Z", bytes), 0) << "%Z needs a size";
    EXPECT_LT(W6SysSNPrintf(buffer, sizeof buffer, "%q", 1), 0);
    EXPECT_LT(W6SysSNPrintf(buffer, sizeof buffer, "abc%"), 0);
    // A null buffer is accepted only with size 0, as in the size query of SnprintfContract.
    EXPECT_LT(W6SysSNPrintf(nullptr, 5, "x"), 0);
    // The last call that had this buffer was "abc%", so the letters before the faulty conversion
    // must be gone too.
    EXPECT_STREQ(buffer, "") << "a failed call leaves an empty text";
}

TEST_F(PrintfTest, MPrintfDecimalReturnsTheLength)
{
    char *text = nullptr;
    EXPECT_EQ(W6SysMPrintf(&text, "%B", kDecimal), 10);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "-123.45000");
    W6SysFreePrintfMemory(text);

    // A marker that is never dereferenced; it shows that a failed call sets the pointer to null
    // instead of leaving it alone.
    text = reinterpret_cast<char *>(1);
    EXPECT_LE(W6SysMPrintf(&text, "%B", kBadDecimal), 0);
    EXPECT_EQ(text, nullptr);
}

TEST_F(PrintfTest, MPrintfBytesOnlyReturnsACode)
{
    const uint8_t bytes[] = {0xDE, 0xAD};
    char *text = nullptr;
    // The text has 4 characters, yet success is 0 here because %Z is the only conversion.
    EXPECT_EQ(W6SysMPrintf(&text, "%.*Z", 2, bytes), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "DEAD");
    W6SysFreePrintfMemory(text);

    // text still holds the freed address at this point, so the failed call has to overwrite it.
    EXPECT_NE(W6SysMPrintf(&text, "%.*Z", -1, bytes), 0);
    EXPECT_EQ(text, nullptr);

    // A format with any other conversion counts its length again.
    EXPECT_EQ(W6SysMPrintf(&text, "%d:%.*Z", 7, 2, bytes), 6);
    W6SysFreePrintfMemory(text);
    W6SysFreePrintfMemory(nullptr);
}

TEST_F(PrintfTest, MPrintfInjectedFailureFollowsTheFormat)
{
    const uint8_t bytes[] = {1};
    char *text = nullptr;
    // The rule covers two calls. The bytes-only format returns the injected code itself, while the
    // format that returns a length reports the same failure as -1.
    w6test_fail("W6SysMPrintf", 0x1234, 2);
    EXPECT_EQ(W6SysMPrintf(&text, "%.*Z", 1, bytes), 0x1234);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(W6SysMPrintf(&text, "%B", kDecimal), -1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(W6SysMPrintf(&text, "%B", kDecimal), 10) << "the rule ran out";
    W6SysFreePrintfMemory(text);
}

TEST(TimeTest, CurrentLocalTime)
{
    // Two bytes longer than the result, so the 0xEE filling at index 10 reveals a write past the
    // end.
    uint8_t now[12];
    std::memset(now, 0xEE, sizeof now);
    std::time_t before = std::time(nullptr);
    ASSERT_EQ(W6TimeGetCurrent(now), W6ERR_OK);
    std::time_t after = std::time(nullptr);
    EXPECT_EQ(now[10], 0xEE) << "wrote past the 10 bytes";
    EXPECT_EQ(now[7], 0) << "reserved byte";
    std::tm local{};
    // The year is stored low byte first. std::tm counts years from 1900 and months from 0, hence
    // the two subtractions.
    local.tm_year = (now[0] | now[1] << 8) - 1900;
    local.tm_mon = now[2] - 1;
    local.tm_mday = now[3];
    local.tm_hour = now[4];
    local.tm_min = now[5];
    local.tm_sec = now[6];
    // -1 lets mktime work out whether daylight saving time applies.
    local.tm_isdst = -1;
    std::time_t stamp = std::mktime(&local);
    // The clock runs on between the calls, so the stamp must fall between the two readings, with a
    // second to spare on each side.
    EXPECT_GE(stamp, before - 1);
    EXPECT_LE(stamp, after + 1);
    EXPECT_LT(now[8] | now[9] << 8, 1000);
    EXPECT_EQ(W6TimeGetCurrent(nullptr), W6ERR_INVALID_ARGUMENT);
}

} // namespace
