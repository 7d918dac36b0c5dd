/*
 * Checks the helpers that split, pick and complete parameter texts, and the list of earlier
 * entries kept in a history file. Splitting, selecting and promoting run as tables of named cases;
 * gtest builds test names from the case names, so these must be unique in their table and hold
 * only letters, digits and underscores. The file tests share a fixture with raw byte access, so
 * that line ends are compared as stored and not only through the loader.
 */
#include "params/historyfile.h"
#include "params/paramstrings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace glintor;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Items = std::vector<std::string>;

// The text is a std::string because a case may hold a zero byte: zero_ends_text passes six
// characters, of which only the three before the zero count.
struct SplitCase {
    const char *name;
    std::string text;
    char separator;
    Items items;
};

class SplitParamsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitParamsTest, Items)
{
    EXPECT_THAT(SplitParams(GetParam().text, GetParam().separator), ElementsAreArray(GetParam().items));
}

// A separator closes an item, so one in front yields an empty first item, while one at the end
// opens no further item. A control character ends an item too, but adds no empty one: "a\tb" gives
// two items and "\t\ra" one. High bytes are negative where char is signed and must not pass for
// control characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitParamsTest,
    ::testing::Values(
        SplitCase{"empty", "", ';', {}},
        SplitCase{"plain", "a=1;b=2", ';', {"a=1", "b=2"}},
        SplitCase{"empty_item_between", "a;;b", ';', {"a", "", "b"}},
        SplitCase{"leading_separator", ";a", ';', {"", "a"}},
        SplitCase{"trailing_separator_adds_nothing", "a;b;", ';', {"a", "b"}},
        SplitCase{"blanks_stay", " a ;b", ';', {" a ", "b"}},
        SplitCase{"controls_skipped", "\t\ra;\nb\r\n", ';', {"a", "b"}},
        SplitCase{"control_ends_item", "a\tb", ';', {"a", "b"}},
        SplitCase{"quoted_separator", "\"a;b\";c", ';', {"a;b", "c"}},
        SplitCase{"doubled_quote_removed", "\"x\"\"y\";z", ';', {"xy", "z"}},
        SplitCase{"unclosed_quote", "\"abc;d", ';', {"abc;d"}},
        SplitCase{"stray_quotes_removed", "a\"b\"c;d", ';', {"abc", "d"}},
        SplitCase{"other_separator", "a,b|c", ',', {"a", "b|c"}},
        SplitCase{"zero_ends_text", std::string("a;b\0;c", 6), ';', {"a", "b"}},
        SplitCase{"high_bytes_kept", "\xE4\xF6;b", ';', {"\xE4\xF6", "b"}}),
    [](const auto &info) { return std::string(info.param.name); });

struct SelectCase {
    const char *name;
    const char *text;
    Items names;
    const char *expected;
};

class SelectParamsTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectParamsTest, Result)
{
    EXPECT_EQ(SelectParams(GetParam().text, GetParam().names), GetParam().expected);
}

// Results follow the order of the asked names, not of the text: asking for format, then category
// turns "category=y;format=x;format=z" into "format=x;format=z;category=y". A name must match up
// to its '=' or the item's end, and one that isn't found leaves no stray separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectParamsTest,
    ::testing::Values(
        SelectCase{"service_url", "w6mq://svc;format=x;category=y;a=1",
                   {"format", "pricefieldtype", "category"}, "format=x;category=y"},
        SelectCase{"grouped_by_name_order", "category=y;format=x;format=z",
                   {"format", "category"}, "format=x;format=z;category=y"},
        SelectCase{"case_ignored", "FORMAT=x", {"format"}, "FORMAT=x"},
        SelectCase{"bare_name", "format;formats=1", {"format"}, "format"},
        SelectCase{"prefix_is_not_a_name", "formatx=1", {"format"}, ""},
        SelectCase{"none", "a=1", {"format"}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Each case works in a fresh folder of its own.
class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("glintor_history_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short leaves its folder behind, and MissingFileIsEmpty depends on
        // finding no file here.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "glintor_streams.cfg").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void writeRaw(const std::string &text)
    {
        // Binary mode keeps "\r\n" and a lone "\n" as given, and the temporary stream closes the
        // file at the end of the statement, before anything reads it.
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string readRaw()
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(HistoryFileTest, MissingFileIsEmpty)
{
    EXPECT_TRUE(LoadHistoryFile(path_).empty());
}

TEST_F(HistoryFileTest, AnyLineEndReadsAsOne)
{
    // Each of "\r\n", "\n" and "\r" ends one line, a pair counts once, the blank line stays as an
    // empty entry, and "e" counts without a line end.
    writeRaw("a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_THAT(LoadHistoryFile(path_), ElementsAre("a", "b", "c", "d", "", "e"));
}

struct PromoteCase {
    const char *name;
    Items before;
    std::string entry;
    Items after;
};

class PromoteTest : public ::testing::TestWithParam<PromoteCase> {};

TEST_P(PromoteTest, Order)
{
    Items lines = GetParam().before;
    // True comes back even for already_first_unchanged, so it doesn't tell that the list changed.
    EXPECT_TRUE(PromoteHistoryEntry(lines, GetParam().entry));
    EXPECT_EQ(lines, GetParam().after);
}

// Entries match without regard to case. The new spelling replaces the old one when the entry moves
// up ("b" removes "B"), but an entry already on top keeps its old spelling.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromoteTest,
    ::testing::Values(PromoteCase{"new_case_replaces_old", {"A", "B", "C"}, "b", {"b", "A", "C"}},
                      PromoteCase{"already_first_unchanged", {"A", "B"}, "a", {"A", "B"}},
                      PromoteCase{"new_entry_on_top", {"A"}, "x", {"x", "A"}},
                      PromoteCase{"into_empty", {}, "x", {"x"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PromoteHistory, EmptyEntryNeverStored)
{
    Items lines{"A"};
    EXPECT_FALSE(PromoteHistoryEntry(lines, ""));
    EXPECT_THAT(lines, ElementsAre("A"));
}

TEST_F(HistoryFileTest, SaveWritesCrLfLinesAndReadsBack)
{
    SaveHistoryFile(path_, {"w6repl://DEMO_TRADES", "x;y=\"1\""});
    EXPECT_EQ(readRaw(), "w6repl://DEMO_TRADES\r\nx;y=\"1\"\r\n");
    EXPECT_THAT(LoadHistoryFile(path_), ElementsAre("w6repl://DEMO_TRADES", "x;y=\"1\""));
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
}

TEST_F(HistoryFileTest, UnwritableFileThrowsAndKeepsOldHistory)
{
    writeRaw("old\r\n");
    // A folder where the temporary file would go makes the write fail
    // whatever the user's rights.
    std::filesystem::create_directory(path_ + ".tmp");
    try {
        SaveHistoryFile(path_, {"new", "old"});
        FAIL() << "no error";
    } catch (const HistoryWriteError &e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("glintor_streams.cfg"));
    }
    EXPECT_EQ(readRaw(), "old\r\n");
}

TEST(WithScheme, BareNamesGetTheDefaultScheme)
{
    // Blanks around the text are cut first, so a text of blanks alone ends up empty and gets no
    // scheme.
    const struct {
        const char *text, *scheme, *result;
    } cases[] = {
        {"DEMO_TRADES", "w6repl://", "w6repl://DEMO_TRADES"},
        {" DEMO_TRADES\t", "w6repl://", "w6repl://DEMO_TRADES"},
        {"w6ordbook://LOG;snapshot=BOOK", "w6repl://", "w6ordbook://LOG;snapshot=BOOK"},
        // A "://" among the parameters names no scheme of the object.
        {"DEMO;replstate=a://b", "w6repl://", "w6repl://DEMO;replstate=a://b"},
        {"log=std", "", "log=std"},
        {"   ", "w6repl://", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithScheme(c.text, c.scheme), c.result) << "'" << c.text << "'";
}
