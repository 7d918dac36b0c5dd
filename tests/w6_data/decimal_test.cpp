// Decimal values: text and mantissa to value, value to "%B" text, type word.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "values/decimal.h"
#include "w6sys.h"

namespace {

std::vector<uint8_t> fromText(const std::string &text, uint32_t p, uint32_t s)
{
    std::vector<uint8_t> value(w6::decimalSize(p, s), 0xEE);
    if (!w6::decimalFromText(text, p, s, value.data()))
        return {};
    return value;
}

std::string toText(const std::vector<uint8_t> &value)
{
    std::string text;
    return w6::decimalToText(value.data(), text) ? text : "<refused>";
}

struct TextCase {
    const char *in;
    uint32_t p;
    uint32_t s;
    const char *out; // the "%B" text of the stored value
};

class DecimalTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DecimalTextTest, StoresAndPrints)
{
    const TextCase &c = GetParam();
    std::vector<uint8_t> value = fromText(c.in, c.p, c.s);
    ASSERT_FALSE(value.empty()) << c.in;
    EXPECT_EQ(toText(value), c.out) << c.in;
}

INSTANTIATE_TEST_SUITE_P(
    Values, DecimalTextTest,
    ::testing::Values(TextCase{"123.45", 16, 5, "123.45000"}, TextCase{"-123.45", 5, 2, "-123.45"},
                      TextCase{"12.3", 3, 1, "12.3"}, TextCase{"0.125", 3, 3, ".125"},
                      TextCase{"-0.125", 3, 3, "-.125"}, TextCase{"7", 4, 0, "7"},
                      TextCase{"0", 5, 2, "0.00"}, TextCase{"-0", 5, 2, "0.00"},
                      TextCase{".5", 2, 1, "0.5"}, TextCase{"5.", 2, 1, "5.0"},
                      TextCase{"99999999999999999999", 20, 0, "99999999999999999999"}));

TEST(DecimalTest, LayoutOfDigitBytes)
{
    // d16.5 123.45: 11 integer digits (first byte one digit), 5 fraction digits (last byte one digit).
    EXPECT_EQ(fromText("123.45", 16, 5), (std::vector<uint8_t>{5, 16, 0, 0, 0, 0, 1, 23, 45, 0, 0}));
    EXPECT_EQ(fromText("-12.3", 3, 1), (std::vector<uint8_t>{1, 3, 0x80 | 12, 30}));
}

TEST(DecimalTest, MalformedValuesAreNotPrinted)
{
    const std::vector<std::vector<uint8_t>> bad = {
        {0, 0},             // precision 0
        {4, 3, 0, 0, 0},    // scale above precision
        {1, 3, 100, 0},     // digit byte above 99
        {2, 5, 10, 23, 45}, // padding digit before the first digit is not zero
        {1, 3, 12, 31},     // padding digit after the last fraction digit is not zero
    };
    for (const auto &value : bad)
        EXPECT_EQ(toText(value), "<refused>") << int(value[0]) << "," << int(value[1]);
}

TEST(DecimalTest, TextNeverExceedsPrecisionPlusTwo)
{
    // The largest negative value of every shape must fit p + 2 characters.
    for (uint32_t p = 1; p <= 24; ++p) {
        for (uint32_t s = 0; s <= p; ++s) {
            std::string text = "-" + std::string(p - s, '9') + (s ? "." + std::string(s, '9') : "");
            std::vector<uint8_t> value = fromText(text, p, s);
            ASSERT_FALSE(value.empty()) << text;
            std::string printed = toText(value);
            EXPECT_LE(printed.size(), p + 2) << printed;
            EXPECT_EQ(printed, s == p ? "-." + std::string(s, '9') : text);
        }
    }
}

TEST(DecimalTest, FromMantissa)
{
    std::vector<uint8_t> value(w6::decimalSize(5, 2));
    ASSERT_TRUE(w6::decimalFromMantissa(-12345, 5, 2, value.data()));
    EXPECT_EQ(value, fromText("-123.45", 5, 2));
    EXPECT_FALSE(w6::decimalFromMantissa(123456, 5, 2, value.data())) << "six digits in d5.2";

    std::vector<uint8_t> wide(w6::decimalSize(19, 0));
    ASSERT_TRUE(w6::decimalFromMantissa(INT64_MIN, 19, 0, wide.data()));
    EXPECT_EQ(toText(wide), "-9223372036854775808");
}

TEST(DecimalTest, TypeWord)
{
    uint8_t value[] = {5, 16, 0, 0, 0, 0, 1, 23, 45, 0, 0};
    EXPECT_EQ(W6BCDIIGetType(value), 0x1005);
    EXPECT_EQ(W6BCDIIGetType(nullptr), 0);
}

} // namespace
