// The parse cursor over a message body.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "w6sys.h"

namespace {

// Checks the cursor that reads typed values out of a message body by a format such as "u4i8",
// where the letter gives the signedness and the digit the width in bytes. start() sets the body
// first and then opens the cursor on the same message; later calls continue where the last
// successful one stopped. A read that fails must leave the position alone, which tests prove by
// reading again afterwards. The cursor checks against the body as it is at the time of the read,
// not as it was when parsing began.
class ParseCursorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(W6MsgCreateMessage(&msg), W6ERR_OK); }
    void TearDown() override
    {
        // Frees the cursor before the message it reads. If a test ends before start() opened one,
        // parse is still null, which W6MsgFreeParse would refuse.
        if (parse) {
            EXPECT_EQ(W6MsgFreeParse(parse), W6ERR_OK);
        }
        EXPECT_EQ(W6MsgFreeMessage(msg), W6ERR_OK);
    }
    void start(const std::vector<uint8_t> &body)
    {
        // For an empty vector data() may be null, which is valid together with size 0.
        ASSERT_EQ(W6MsgSetBody(msg, body.data(), static_cast<uint32_t>(body.size())), W6ERR_OK);
        ASSERT_EQ(W6MsgInitParse(msg, &parse), W6ERR_OK);
    }

    W6HMSG msg = nullptr;
    W6HPARSE parse = nullptr;
};

// A "deleted records cleared" body: a count, then (table index, revision) pairs.
TEST_F(ParseCursorTest, ReadsCountThenPairs)
{
    start({2, 0, 0, 0,                                // count 2
           1, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0,     // table 1, revision 16
           3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}); // table 3, revision -2
    uint32_t count = 0;
    ASSERT_EQ(W6MsgParseGetPointer(parse, "u4", &count), W6ERR_OK);
    ASSERT_EQ(count, 2u);
    uint32_t table = 0;
    int64_t revision = 0;
    // Each pair takes 4 + 8 = 12 bytes with no padding between the two values.
    ASSERT_EQ(W6MsgParseGetPointer(parse, "u4i8", &table, &revision), W6ERR_OK);
    EXPECT_EQ(table, 1u);
    EXPECT_EQ(revision, 16);
    ASSERT_EQ(W6MsgParseGetPointer(parse, "u4i8", &table, &revision), W6ERR_OK);
    EXPECT_EQ(table, 3u);
    EXPECT_EQ(revision, -2);
    // 4 + 12 + 12 = 28 bytes are used up, so even one more byte lies past the end.
    EXPECT_EQ(W6MsgParseGetPointer(parse, "u1", &count), W6ERR_MSG_PARSE_END);
}

TEST_F(ParseCursorTest, SmallWidthsAndSigns)
{
    start({0xFF, 0xFE, 0xFF, 0x34, 0x12, 0x80});
    uint8_t u1 = 0;
    int16_t i2 = 0;
    uint16_t u2 = 0;
    int8_t i1 = 0;
    // 1 + 2 + 2 + 1 bytes use the whole body. The i2 starts at odd offset 1, so nothing is
    // aligned: FE FF is -2, 34 12 is 0x1234 and 80 is -128.
    ASSERT_EQ(W6MsgParseGetPointer(parse, "u1i2u2i1", &u1, &i2, &u2, &i1), W6ERR_OK);
    EXPECT_EQ(u1, 0xFF);
    EXPECT_EQ(i2, -2);
    EXPECT_EQ(u2, 0x1234);
    EXPECT_EQ(i1, -128);
}

TEST_F(ParseCursorTest, ReadPastTheEndReadsNothing)
{
    // Seven bytes: after the first u4 only three remain, one too few for the second.
    start({5, 0, 0, 0, 7, 0, 0});
    uint32_t first = 0xAAAA, second = 0xBBBB;
    // The first value fits, the second does not: neither is stored.
    EXPECT_EQ(W6MsgParseGetPointer(parse, "u4u4", &first, &second), W6ERR_MSG_PARSE_END);
    EXPECT_EQ(first, 0xAAAAu);
    EXPECT_EQ(second, 0xBBBBu);
    // The cursor did not move either.
    ASSERT_EQ(W6MsgParseGetPointer(parse, "u4", &first), W6ERR_OK);
    EXPECT_EQ(first, 5u);
}

TEST_F(ParseCursorTest, EmptyBody)
{
    start({});
    uint32_t value = 0;
    EXPECT_EQ(W6MsgParseGetPointer(parse, "u4", &value), W6ERR_MSG_PARSE_END);
}

TEST_F(ParseCursorTest, BodyShrunkUnderTheCursor)
{
    start({1, 0, 0, 0, 2, 0, 0, 0});
    uint32_t value = 0;
    ASSERT_EQ(W6MsgParseGetPointer(parse, "u4", &value), W6ERR_OK);
    // The cursor stands at 4 while the body now has 1 byte. An unsigned 1 - 4 would wrap to a huge
    // remainder, so the end check must cope with a position beyond the size.
    ASSERT_EQ(W6MsgSetBody(msg, "\x01", 1), W6ERR_OK);
    EXPECT_EQ(W6MsgParseGetPointer(parse, "u1", &value), W6ERR_MSG_PARSE_END);
}

TEST_F(ParseCursorTest, BadFormatsAndArguments)
{
    start({1, 2, 3, 4, 5, 6, 7, 8});
    uint32_t value = 0;
    // Covers an empty format, an unknown width, an unknown letter, a missing width, a trailing
    // space and a wrong case. "u4i" starts with a valid item, yet the whole call is refused.
    for (const char *format : {"", "u3", "x4", "u", "u4 ", "U4", "u4i"})
        EXPECT_EQ(W6MsgParseGetPointer(parse, format, &value), W6ERR_MSG_PARSE_FORMAT) << "'" << format << "'";
    EXPECT_EQ(W6MsgParseGetPointer(parse, nullptr, &value), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgParseGetPointer(nullptr, "u4", &value), W6ERR_INVALID_ARGUMENT);
    // One null target among good ones refuses the whole call.
    EXPECT_EQ(W6MsgParseGetPointer(parse, "u4u4", &value, static_cast<void *>(nullptr)), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgInitParse(nullptr, &parse), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgInitParse(msg, nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6MsgFreeParse(nullptr), W6ERR_INVALID_ARGUMENT);
    // Nothing above moved the cursor.
    ASSERT_EQ(W6MsgParseGetPointer(parse, "u1", &value), W6ERR_OK);
    // u1 stores a single byte, on a little-endian machine the lowest one of value, so the mask
    // looks at that byte alone.
    EXPECT_EQ(value & 0xFF, 1u);
}

} // namespace
