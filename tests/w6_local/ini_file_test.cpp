// Reading ini text: what the platform makes of every kind of line.
#include <gtest/gtest.h>

#include "ini/ini_file.h"

namespace {

// The parsed file as "[section]key=value|key=value" blocks, for compact
// comparison.
std::string flatten(const w6::IniFile &ini)
{
    // Sections and entries are written in stored order, so a comparison checks order too. The bar
    // after each entry makes an empty value visible as "x=|", while a section without keys is just
    // its bracketed name.
    std::string out;
    for (const auto &section : ini.sections()) {
        out += "[" + section.name + "]";
        for (const auto &entry : section.keys)
            out += entry.first + "=" + entry.second + "|";
    }
    return out;
}

struct ParseCase {
    const char *name;
    const char *text;
    const char *expected;
};

class IniParse : public testing::TestWithParam<ParseCase> {};

TEST_P(IniParse, ReadsSectionsAndKeys)
{
    EXPECT_EQ(flatten(w6::IniFile::parse(GetParam().text)), GetParam().expected);
}

// A repeated header adds to the first block of that name, so z=3 lands in a, ahead of b. An
// unclosed header still ends the section before it: y=2 is dropped and does not fall to a. In the
// byte order mark case the bracket ends the last hex escape; a hex digit there would be read as
// part of it.
const ParseCase kParseCases[] = {
    {"Empty", "", ""},
    {"OneSection", "[a]\nx=1\ny=2\n", "[a]x=1|y=2|"},
    {"TrimsNamesAndValues", "  [ a ]  \n  x  =  1 2  \n", "[a]x=1 2|"},
    {"KeepsSemicolonsInValues", "[morva]\nscheme_repo=MYREPO;extra\n", "[morva]scheme_repo=MYREPO;extra|"},
    {"FurtherEqualsBelongToValue", "[a]\nx=b=c\n", "[a]x=b=c|"},
    {"EmptyValue", "[a]\nx=\n", "[a]x=|"},
    {"CommentsAndBlankLines", "; c\n# c\n\n[a]\n; x=9\nx=1\n", "[a]x=1|"},
    {"CrLfLineEnds", "[a]\r\nx=1\r\n", "[a]x=1|"},
    {"ByteOrderMark", "\xEF\xBB\xBF[a]\nx=1\n", "[a]x=1|"},
    {"KeysBeforeAnySectionAreSkipped", "x=1\n[a]\ny=2\n", "[a]y=2|"},
    {"LineWithoutEqualsIsSkipped", "[a]\njunk\nx=1\n", "[a]x=1|"},
    {"RepeatedKeyKeepsEveryValue", "[a]\nk=1\nk=2\nk=3\n", "[a]k=1|k=2|k=3|"},
    {"RepeatedSectionContinuesTheFirst", "[a]\nx=1\n[b]\ny=2\n[a]\nz=3\n", "[a]x=1|z=3|[b]y=2|"},
    {"UnclosedSectionHeaderDropsItsKeys", "[a]\nx=1\n[b\ny=2\n[c]\nz=3\n", "[a]x=1|[c]z=3|"},
    {"EmptySection", "[a]\n[b]\nx=1\n", "[a][b]x=1|"},
    {"NoFinalNewline", "[a]\nx=1", "[a]x=1|"},
    {"CaseIsKept", "[Sec]\nKey=Val\n", "[Sec]Key=Val|"},
};

INSTANTIATE_TEST_SUITE_P(Lines, IniParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

TEST(IniFile, ValueGivesTheFirstOfRepeatedKeysAndComparesExactly)
{
    w6::IniFile ini = w6::IniFile::parse("[a]\nk=1\nk=2\n");
    // This must be an ASSERT, as the next line dereferences the pointer.
    ASSERT_NE(ini.value("a", "k"), nullptr);
    EXPECT_EQ(*ini.value("a", "k"), "1");
    EXPECT_EQ(ini.value("a", "K"), nullptr);
    EXPECT_EQ(ini.value("A", "k"), nullptr);
    EXPECT_EQ(ini.value("b", "k"), nullptr);
}

// The directory keeps its final slash, so a relative file name can be appended directly; a bare
// file name gives an empty string.
TEST(IniFile, DirectoryOfThePath)
{
    EXPECT_EQ(w6::IniFile::parse("", "/etc/app/app.ini").directory(), "/etc/app/");
    EXPECT_EQ(w6::IniFile::parse("", "app.ini").directory(), "");
}

} // namespace
