// Value texts to binary values (W6StrToW6Type) for every type.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "w6sys.h"

namespace {

// Checks the conversion of value texts into the bytes stored for each field type. Each
// parameterised case gives a type, a text and the exact bytes expected, or none when the text must
// be refused; the test fills the destination with a marker first, so that it can see both a write
// after a refusal and a write past the value. The plain tests cover the locale, the reported
// integer, a short destination and bad arguments.
struct ValueCase {
    const char *type;
    uint32_t num1;
    uint32_t num2;
    const char *text;
    std::vector<uint8_t> bytes; // empty: the text is refused
};

class StrToTypeTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(StrToTypeTest, WritesBinaryFormOrRefuses)
{
    const ValueCase &c = GetParam();
    uint8_t dst[64];
    std::memset(dst, 0xEE, sizeof dst);
    // Goes in as the room in dst and comes back as the number of bytes written.
    uint32_t size = sizeof dst;
    uint32_t code = W6StrToW6Type(dst, &size, nullptr, c.type, c.num1, c.num2, c.text, 0);
    if (c.bytes.empty()) {
        EXPECT_EQ(code, W6ERR_SCHEME_BAD_VALUE) << c.type << " '" << c.text << "'";
        // A refused text leaves the destination as it was.
        EXPECT_EQ(dst[0], 0xEE);
        return;
    }
    ASSERT_EQ(code, W6ERR_OK) << c.type << " '" << c.text << "'";
    // The vector is cut to the returned size, so a wrong size fails here as well as a wrong byte.
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + size), c.bytes) << c.type << " '" << c.text << "'";
    EXPECT_EQ(dst[size], 0xEE) << "wrote past the value";
}

const std::vector<uint8_t> kRefused;

// Numbers are stored low byte first: 0x1234 becomes 34 12. Hexadecimal gives a value and not a bit
// pattern, so 0x8000 is 32768 and is refused for i2, whose largest value is 32767.
INSTANTIATE_TEST_SUITE_P(
    Integers, StrToTypeTest,
    ::testing::Values(
        ValueCase{"i1", 0, 0, "-128", {0x80}}, ValueCase{"i1", 0, 0, "127", {0x7F}},
        ValueCase{"i1", 0, 0, "128", kRefused}, ValueCase{"i1", 0, 0, "-129", kRefused},
        ValueCase{"u1", 0, 0, "255", {0xFF}}, ValueCase{"u1", 0, 0, "256", kRefused},
        ValueCase{"u1", 0, 0, "-1", kRefused}, ValueCase{"u2", 0, 0, "0x1234", {0x34, 0x12}},
        ValueCase{"i2", 0, 0, "0x8000", kRefused}, ValueCase{"i4", 0, 0, "+7", {7, 0, 0, 0}},
        ValueCase{"i4", 0, 0, "-2", {0xFE, 0xFF, 0xFF, 0xFF}},
        ValueCase{"i8", 0, 0, "-9223372036854775808", {0, 0, 0, 0, 0, 0, 0, 0x80}},
        ValueCase{"i8", 0, 0, "9223372036854775808", kRefused},
        ValueCase{"u8", 0, 0, "18446744073709551615", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        ValueCase{"u8", 0, 0, "18446744073709551616", kRefused}, ValueCase{"u4", 0, 0, "", kRefused},
        ValueCase{"u4", 0, 0, "12a", kRefused}, ValueCase{"u4", 0, 0, " 1", kRefused},
        ValueCase{"u4", 0, 0, "0x", kRefused}, ValueCase{"i4", 0, 0, "--1", kRefused}));

// A time is a two-byte year, single bytes for month, day, hour, minute and second, a zero byte and
// two-byte milliseconds: 2012 is 0x07DC, so DC 07. A decimal is its scale, its digit count, then
// two digits per byte, with 0x80 added to the first digit byte when negative: -123.45 as d5.2 is
// 2, 5, 0x81, 23, 45. An odd fraction is filled on the right, so 12.3 ends in 30. For d5.2, 1234
// has one whole digit too many, while the extra zeros of 001.230 do no harm.
INSTANTIATE_TEST_SUITE_P(
    Others, StrToTypeTest,
    ::testing::Values(
        ValueCase{"f", 0, 0, "1.5", {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}}, ValueCase{"f", 0, 0, "1e400", kRefused},
        ValueCase{"f", 0, 0, "1.5x", kRefused}, ValueCase{"f", 0, 0, "", kRefused},
        ValueCase{"a", 0, 0, "", {0}}, ValueCase{"a", 0, 0, "x", {'x'}}, ValueCase{"a", 0, 0, "xy", kRefused},
        ValueCase{"c5", 5, 0, "abc", {'a', 'b', 'c', 0, 0, 0}}, ValueCase{"c5", 5, 0, "", {0, 0, 0, 0, 0, 0}},
        ValueCase{"c5", 5, 0, "abcdef", kRefused}, ValueCase{"c", 2, 0, "ab", {'a', 'b', 0}},
        ValueCase{"b3", 3, 0, "0aFF", {0x0A, 0xFF, 0}}, ValueCase{"b3", 3, 0, "0A0B0C0D", kRefused},
        ValueCase{"b3", 3, 0, "0", kRefused}, ValueCase{"z2", 2, 0, "zz", kRefused},
        ValueCase{"t", 0, 0, "2012/08/27 12:55:06.007", {0xDC, 0x07, 8, 27, 12, 55, 6, 0, 7, 0}},
        ValueCase{"t", 0, 0, "2012-08-27", {0xDC, 0x07, 8, 27, 0, 0, 0, 0, 0, 0}},
        ValueCase{"t", 0, 0, "2012/02/29 23:59", {0xDC, 0x07, 2, 29, 23, 59, 0, 0, 0, 0}},
        ValueCase{"t", 0, 0, "0000/00/00", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        ValueCase{"t", 0, 0, "2013/02/29", kRefused}, ValueCase{"t", 0, 0, "2012/08/27 24:00", kRefused},
        ValueCase{"t", 0, 0, "1900/02/29", kRefused}, ValueCase{"t", 0, 0, "2012/04/31", kRefused},
        ValueCase{"t", 0, 0, "2000/02/29", {0xD0, 0x07, 2, 29, 0, 0, 0, 0, 0, 0}},
        ValueCase{"t", 0, 0, "2012/08/27 12:55:06.07", kRefused}, ValueCase{"t", 0, 0, "2012/08-27", kRefused},
        ValueCase{"d5.2", 5, 2, "-123.45", {2, 5, 0x81, 23, 45}},
        ValueCase{"d3.1", 3, 1, "12.3", {1, 3, 12, 30}}, ValueCase{"d", 3, 1, "-12.3", {1, 3, 0x8C, 30}},
        ValueCase{"d5.2", 5, 2, "1234", kRefused}, ValueCase{"d5.2", 5, 2, "1.234", kRefused},
        ValueCase{"d5.2", 5, 2, "001.230", {2, 5, 0, 1, 23}}, ValueCase{"d5.2", 5, 2, "1e5", kRefused},
        ValueCase{"d5.2", 5, 2, "-", kRefused}, ValueCase{"d5.2", 5, 2, "1.2.3", kRefused}));

// A program may run under a locale whose decimal separator is a comma (the
// tool's window library sets the locale from the environment): scheme and
// message texts still read with the point.  scripts/deps.sh makes the
// locale; the test is skipped only where none of its names exists.
TEST(StrToTypeTest, FloatsReadTheSameUnderACommaLocale)
{
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char *comma = nullptr;
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_ALL, name)) {
            comma = name;
            break;
        }
    // A setlocale call that fails changes nothing, so there is no locale to restore before
    // skipping.
    if (!comma)
        GTEST_SKIP() << "no de_DE locale here (scripts/deps.sh makes one)";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",") << comma;
    uint8_t dst[8];
    uint32_t size = sizeof dst;
    const uint32_t point = W6StrToW6Type(dst, &size, nullptr, "f", 0, 0, "1.5", 0);
    double value = 0;
    // Copied bytewise because a byte array need not be aligned for a double.
    std::memcpy(&value, dst, sizeof value);
    // Set again because the first conversion may have changed it.
    size = sizeof dst;
    const uint32_t withComma = W6StrToW6Type(dst, &size, nullptr, "f", 0, 0, "1,5", 0);
    // The earlier locale returns before the results are checked, so the checks and their messages
    // no longer run under the comma locale.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(point, W6ERR_OK);
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(withComma, W6ERR_SCHEME_BAD_VALUE) << "a text of the wire never has the locale's comma";
}

TEST(StrToTypeTest, IntegerValueIsReported)
{
    uint8_t dst[8];
    uint32_t size = sizeof dst;
    int64_t value = 0;
    ASSERT_EQ(W6StrToW6Type(dst, &size, &value, "i2", 0, 0, "-300", 0), W6ERR_OK);
    // The optional third argument receives the number as a 64-bit integer with its sign kept,
    // beside the two bytes stored for i2.
    EXPECT_EQ(value, -300);
    EXPECT_EQ(size, 2u);
}

TEST(StrToTypeTest, ShortDestinationAsksForTheSize)
{
    uint8_t dst[8];
    std::memset(dst, 0xEE, sizeof dst);
    // The need follows from the type and not from the text: "abc" with its zero would fit in 5
    // bytes, but c5 always fills 6.
    uint32_t size = 5;
    EXPECT_EQ(W6StrToW6Type(dst, &size, nullptr, "c5", 5, 0, "abc", 0), W6ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(dst[0], 0xEE);
}

TEST(StrToTypeTest, BadTypeAndNullArguments)
{
    uint8_t dst[8];
    uint32_t size = sizeof dst;
    // The type is at fault here and not the text, so the code differs from the one for a refused
    // value. Each call after it has exactly one required argument null.
    EXPECT_EQ(W6StrToW6Type(dst, &size, nullptr, "q", 0, 0, "1", 0), W6ERR_SCHEME_BAD_TYPE);
    EXPECT_EQ(W6StrToW6Type(nullptr, &size, nullptr, "i4", 0, 0, "1", 0), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6StrToW6Type(dst, nullptr, nullptr, "i4", 0, 0, "1", 0), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6StrToW6Type(dst, &size, nullptr, nullptr, 0, 0, "1", 0), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6StrToW6Type(dst, &size, nullptr, "i4", 0, 0, nullptr, 0), W6ERR_INVALID_ARGUMENT);
}

} // namespace
