// Field type texts: sizes, alignments and what is refused.
#include <gtest/gtest.h>

#include "values/field_type.h"
#include "w6sys.h"

namespace {

// Checks how a field type text such as "c25" or "d16.5" is turned into a byte size and an
// alignment, and which texts are refused. The parameterised suite passes each type with its two
// numbers and compares both results; the plain tests cover malformed texts, null arguments and the
// way from text to parsed type and back.
struct SizeCase {
    const char *type;
    uint32_t num1;
    uint32_t num2;
    uint32_t size;
    uint32_t align;
};

class TypeSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TypeSizeTest, SizeAndAlignment)
{
    const SizeCase &c = GetParam();
    uint32_t size = 0, align = 0;
    ASSERT_EQ(W6SysTypeGetSizeAndAlign(c.type, c.num1, c.num2, &size, &align), W6ERR_OK) << c.type;
    EXPECT_EQ(size, c.size) << c.type;
    EXPECT_EQ(align, c.align) << c.type;
}

// A c type takes one byte more than its length, for the closing zero: c25 gives 26. A decimal
// takes two bytes plus its digits packed two to a byte, with the whole and the fraction part
// rounded up separately: d16.5 has 11 and 5 digits, so 2 + 6 + 3 = 11, while d16.4 has 12 and 4,
// so 2 + 6 + 2 = 10.
INSTANTIATE_TEST_SUITE_P(
    Types, TypeSizeTest,
    ::testing::Values(SizeCase{"i1", 0, 0, 1, 1}, SizeCase{"i2", 0, 0, 2, 2}, SizeCase{"i4", 0, 0, 4, 4},
                      SizeCase{"i8", 0, 0, 8, 8}, SizeCase{"u1", 0, 0, 1, 1}, SizeCase{"u2", 0, 0, 2, 2},
                      SizeCase{"u4", 0, 0, 4, 4}, SizeCase{"u8", 0, 0, 8, 8}, SizeCase{"f", 0, 0, 8, 8},
                      SizeCase{"a", 0, 0, 1, 1}, SizeCase{"t", 0, 0, 10, 2}, SizeCase{"c25", 25, 0, 26, 1},
                      SizeCase{"b7", 7, 0, 7, 1}, SizeCase{"z10", 10, 0, 10, 1},
                      // 16 digits with an odd scale: 8 + 1 digit bytes
                      SizeCase{"d16.5", 16, 5, 11, 1}, SizeCase{"d16.4", 16, 4, 10, 1},
                      SizeCase{"s3.1", 3, 1, 4, 1}, SizeCase{"d3.3", 3, 3, 4, 1},
                      // a bare letter takes its numbers from the arguments
                      SizeCase{"c", 5, 0, 6, 1}, SizeCase{"d", 5, 2, 5, 1}));

TEST(TypeSizeTest, RefusesMalformedTypes)
{
    // The number arguments are 0 in this test, so a bare "c" has no length to fall back on, though
    // it is accepted above with 5.
    const char *bad[] = {"",     "x",     "i3",   "u16",   "c",     "c0",    "c12x", "d16",
                         "d3.4", "d0.0",  "d.5",  "b",     "z0",    "c2000000", "d256.1", "ff", "I4"};
    for (const char *type : bad) {
        uint32_t size = 99, align = 99;
        EXPECT_EQ(W6SysTypeGetSizeAndAlign(type, 0, 0, &size, &align), W6ERR_SCHEME_BAD_TYPE) << type;
        // A refused type leaves the caller's size as it was.
        EXPECT_EQ(size, 99u) << type;
    }
}

TEST(TypeSizeTest, NullArguments)
{
    uint32_t size, align;
    EXPECT_EQ(W6SysTypeGetSizeAndAlign(nullptr, 0, 0, &size, &align), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SysTypeGetSizeAndAlign("i4", 0, 0, nullptr, &align), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SysTypeGetSizeAndAlign("i4", 0, 0, &size, nullptr), W6ERR_INVALID_ARGUMENT);
}

TEST(TypeTextTest, CanonicalTextReadsBack)
{
    for (const char *text : {"i1", "u8", "f", "a", "t", "c25", "b7", "z3", "d16.5", "s3.3"}) {
        w6::FieldType type;
        ASSERT_TRUE(w6::parseFieldType(text, type)) << text;
        // The list holds texts in the form that typeText itself writes, so the comparison can be
        // exact.
        EXPECT_EQ(w6::typeText(type), text);
    }
}

} // namespace
