// The resume state text: base64 with "=" padding both ways, and the texts
// that an open must refuse.
#include <gtest/gtest.h>

#include "replication/resume_text.h"
#include "replication/table_selection.h"

namespace {

TEST(ResumeText, EncodesEveryLengthWithPadding)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char *text;
    } cases[] = {
        {{}, ""},
        {{0xFF}, "/w=="},
        {{0x00, 0x10}, "ABA="},
        {{'a', 'b', 'c'}, "YWJj"},
        {{'a', 'b', 'c', 'd'}, "YWJjZA=="},
        {{0xFB, 0xEF, 0xBE}, "++++"},
    };
    for (const Case &c : cases) {
        std::string text = morva::encodeResumeText(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text, c.text);
        // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 =
        // 8, and no bytes give 0.
        EXPECT_EQ(text.size(), (c.bytes.size() + 2) / 3 * 4);
        // Starts with a stray byte to show that decoding replaces the old content, even for an
        // empty text.
        std::vector<uint8_t> back{0x42};
        ASSERT_TRUE(morva::decodeResumeText(text, back)) << c.text;
        EXPECT_EQ(back, c.bytes) << c.text;
    }
}

// Covers lengths that are not a multiple of four, foreign characters, and padding that is too
// long, misplaced or followed by another group.
TEST(ResumeText, RefusesTextsThatDoNotDecodeToTheirLength)
{
    for (const char *text : {"abcde", "abc", "ab!d", "A===", "=AAA", "AB=A", "YW Jj", "YWJj\n", "AA==AAAA"}) {
        std::vector<uint8_t> out{7};
        EXPECT_FALSE(morva::decodeResumeText(text, out)) << text;
        EXPECT_EQ(out, std::vector<uint8_t>{7}) << text; // untouched
    }
}

// A leading question mark gives false and a bare name true; in "?x,x" the bare name wins. A lone
// question mark names nothing and is dropped. Capital B sorts before small a.
TEST(TableSelection, CutsAtCommasSkipsEmptyItemsAndOrdersByName)
{
    struct Case {
        const char *setting;
        morva::TableSelection selection;
    } cases[] = {
        {"deals,?ghost,deals", {{"deals", true}, {"ghost", false}}},
        {"orders,,deals,", {{"deals", true}, {"orders", true}}},
        {"?x,x", {{"x", true}}},
        {"?", {}},
        {"", {}},
        {"B,a", {{"B", true}, {"a", true}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(morva::parseTableSelection(c.setting), c.selection) << c.setting;
}

} // namespace
