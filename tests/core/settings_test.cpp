// Settings strings, object URLs and decimal text.
#include <gtest/gtest.h>

#include "core/object_url.h"
#include "core/settings.h"

namespace {

using morva::SettingsMap;

struct SettingsCase {
    const char *name;
    const char *text;
    bool ok;
    SettingsMap expected;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter; without
// it a failure would print the raw bytes of the struct.
void PrintTo(const SettingsCase &c, std::ostream *out)
{
    *out << c.text;
}

class ParseSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(ParseSettings, ReadsItemsAndReportsFaults)
{
    // Starts with a leftover item, so the comparison below also proves that the parser empties the
    // map, even for an empty text or a faulty one.
    SettingsMap map{{"stale", "x"}};
    EXPECT_EQ(morva::parseSettings(GetParam().text, map), GetParam().ok);
    EXPECT_EQ(map, GetParam().expected);
}

// A repeated key makes the answer false but reading goes on: "a=1;a=2;b=3" keeps a as 1 and still
// reads b. An item without "=" stops reading if more follows, and is ignored at the end. A quote
// opening the value protects semicolons up to the next quote, so k="1;2" gives 1;2. Later quotes
// protect nothing: a="1"+"2;3" is cut at the semicolon, which leaves 1"+"2 and a false answer.
const SettingsCase kSettingsCases[] = {
    {"Empty", "", true, {}},
    {"OneItem", "a=1", true, {{"a", "1"}}},
    {"TrailingSemicolon", "a=1;", true, {{"a", "1"}}},
    {"SortedByteWise", "b=2;B=3;a=1", true, {{"B", "3"}, {"a", "1"}, {"b", "2"}}},
    {"NothingTrimmed", "a = 1", true, {{"a ", " 1"}}},
    {"FurtherEqualsInValue", "a=b=c", true, {{"a", "b=c"}}},
    {"EmptyValue", "a=;b=", true, {{"a", ""}, {"b", ""}}},
    {"EmptyKey", "=1", true, {{"", "1"}}},
    {"RepeatedKeyKeepsFirst", "a=1;a=2", false, {{"a", "1"}}},
    {"RepeatedKeyGoesOn", "a=1;a=2;b=3", false, {{"a", "1"}, {"b", "3"}}},
    {"WordInTheMiddleStops", "a=1;junk;b=2", false, {{"a", "1"}}},
    {"WordAtTheEndIsIgnored", "a=1;junk", true, {{"a", "1"}}},
    {"EmptyItemInTheMiddleStops", "a=1;;b=2", false, {{"a", "1"}}},
    {"QuotedSemicolon", "sql=\"select 1;\"", true, {{"sql", "select 1;"}}},
    {"QuotedSemicolonThenMore", "k=\"1;2\";m=3", true, {{"k", "1;2"}, {"m", "3"}}},
    {"TwoQuotesGiveOneQuote", "a=\"\"", true, {{"a", "\""}}},
    {"QuoteAndXGiveX", "a=\"x", false, {{"a", "x"}}},
    {"QuoteAndXThenItem", "a=\"x;b=1", false, {{"a", "x;b=1"}}},
    {"LoneQuote", "a=\"", false, {{"a", "\""}}},
    {"QuoteInsideValueKept", "a=x\"y\"z;b=1", true, {{"a", "x\"y\"z"}, {"b", "1"}}},
    {"OnlyFirstQuotedSpanProtects", "a=\"1\"+\"2;3\"", false, {{"a", "1\"+\"2"}}},
    {"QuotedValueWithEquals", "a=\"x=y\";b=2", true, {{"a", "x=y"}, {"b", "2"}}},
};

// The name field becomes part of the test's name, so it must be unique in the table and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Texts, ParseSettings, testing::ValuesIn(kSettingsCases),
                         [](const testing::TestParamInfo<SettingsCase> &info) { return info.param.name; });

TEST(SettingsLookup, ValueWithDefaultAndMembership)
{
    SettingsMap map{{"a", "1"}, {"empty", ""}};
    EXPECT_EQ(morva::settingOr(map, "a", "d"), "1");
    // A key with an empty value counts as present, so the default is used only when the key is
    // missing.
    EXPECT_EQ(morva::settingOr(map, "empty", "d"), "");
    EXPECT_EQ(morva::settingOr(map, "A", "d"), "d");
    EXPECT_TRUE(morva::hasSetting(map, "empty"));
    EXPECT_FALSE(morva::hasSetting(map, "missing"));
}

struct DecimalCase {
    const char *text;
    int64_t value;
};

// The quotes make leading blanks and the empty text visible in a failure.
void PrintTo(const DecimalCase &c, std::ostream *out)
{
    *out << '"' << c.text << '"';
}

class ReadDecimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(ReadDecimal, ReadsLikeTheCLibrary)
{
    EXPECT_EQ(morva::readDecimal(GetParam().text), GetParam().value);
}

// Leading blanks and one sign are accepted, then digits are read up to the first other character:
// "12abc" gives 12, and "0x10" stops at the x and gives 0. In " - 5" a blank follows the sign, so
// no digit is read. Values past either end stick to it: 9223372036854775808 is one too many and
// gives INT64_MAX.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadDecimal,
    testing::Values(DecimalCase{"2000", 2000}, DecimalCase{"  \t42", 42}, DecimalCase{"+7", 7},
                    DecimalCase{"-15", -15}, DecimalCase{"12abc", 12}, DecimalCase{"abc", 0}, DecimalCase{"", 0},
                    DecimalCase{"-", 0}, DecimalCase{" - 5", 0}, DecimalCase{"0x10", 0},
                    DecimalCase{"9223372036854775807", INT64_MAX}, DecimalCase{"9223372036854775808", INT64_MAX},
                    DecimalCase{"99999999999999999999999", INT64_MAX},
                    DecimalCase{"-9223372036854775808", INT64_MIN},
                    DecimalCase{"-99999999999999999999999", INT64_MIN}));

TEST(ReadDecimal32, SaturatesToTheSignedRange)
{
    EXPECT_EQ(morva::readDecimal32("2147483647"), INT32_MAX);
    // One past the top must stay at the top; a plain cut to 32 bits would turn it into INT32_MIN.
    EXPECT_EQ(morva::readDecimal32("2147483648"), INT32_MAX);
    EXPECT_EQ(morva::readDecimal32("-2147483649"), INT32_MIN);
    EXPECT_EQ(morva::readDecimal32("500ms"), 500);
}

// params is the raw text after the first semicolon that follows the scheme, and settings is the
// same text after parsing.
struct UrlCase {
    const char *name;
    const char *text;
    const char *scheme;
    const char *host;
    uint16_t port;
    const char *params;
    SettingsMap settings;
};

void PrintTo(const UrlCase &c, std::ostream *out)
{
    *out << c.text;
}

class ParseUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(ParseUrl, SplitsSchemeHostPortAndParameters)
{
    const UrlCase &c = GetParam();
    morva::ObjectUrl url;
    // A leftover setting, which must be gone after parsing even when the URL has no parameters.
    url.settings["stale"] = "x";
    // Each case in the table must parse, those with a bad port or faulty parameters too; the other
    // checks mean nothing if this one fails, so the test stops here.
    ASSERT_TRUE(morva::parseurl(c.text, url));
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.params, c.params);
    EXPECT_EQ(url.settings, c.settings);
}

const UrlCase kUrlCases[] = {
    {"Connection", "w6tcp://127.0.0.1:4001;app_name=test", "w6tcp", "127.0.0.1", 4001, "app_name=test",
     {{"app_name", "test"}}},
    {"ServiceWithoutPort", "w6mq://srv_orders;category=orders", "w6mq", "srv_orders", 0, "category=orders",
     {{"category", "orders"}}},
    {"EmptyHost", "w6ini://;file=my.ini", "w6ini", "", 0, "file=my.ini", {{"file", "my.ini"}}},
    {"HostOnly", "w6repl://stream", "w6repl", "stream", 0, "", {}},
    {"Nothing", "w6sys://", "w6sys", "", 0, "", {}},
    // A port out of range or with text after it is no port: refused, never
    // wrapped round to another (70000 once gave 4464, 102952 gave 37416).
    {"PortAboveTheRange", "w6tcp://host:70000", "w6tcp", "host", 0, "", {}},
    {"PortWrappingRound", "w6tcp://host:102952;a=1", "w6tcp", "host", 0, "a=1", {{"a", "1"}}},
    {"PortLast", "w6tcp://host:65535", "w6tcp", "host", 65535, "", {}},
    {"IPv6InBrackets", "w6tcp://[::1]:4222;a=1", "w6tcp", "::1", 4222, "a=1", {{"a", "1"}}},
    {"IPv6WithoutPort", "w6tcp://[fe80::1];a=1", "w6tcp", "fe80::1", 0, "a=1", {{"a", "1"}}},
    {"NegativePort", "w6tcp://host:-1", "w6tcp", "host", 0, "", {}},
    {"PortNotANumber", "w6tcp://host:abc;a=1", "w6tcp", "host", 0, "a=1", {{"a", "1"}}},
    {"PortWithTrailingText", "w6tcp://host:12x;a=1", "w6tcp", "host", 0, "a=1", {{"a", "1"}}},
    {"ColonAfterSemicolonIsAParameter", "w6sys://;name=a:b", "w6sys", "", 0, "name=a:b", {{"name", "a:b"}}},
    {"SecondColonIsJunkAfterThePort", "w6tcp://h:1:2", "w6tcp", "h", 0, "", {}},
    {"FirstSeparatorCounts", "a://b://c", "a", "b", 0, "", {}},
    {"EmptyScheme", "://h", "", "h", 0, "", {}},
    {"FaultyParametersKeepWhatWasRead", "w6repl://s;a=1;junk;b=2", "w6repl", "s", 0, "a=1;junk;b=2",
     {{"a", "1"}}},
    {"QuotedParameter", "w6repl://s;q=\"x;y\"", "w6repl", "s", 0, "q=\"x;y\"", {{"q", "x;y"}}},
};

INSTANTIATE_TEST_SUITE_P(Texts, ParseUrl, testing::ValuesIn(kUrlCases),
                         [](const testing::TestParamInfo<UrlCase> &info) { return info.param.name; });

TEST(ParseUrl, TextWithoutSchemeSeparatorFails)
{
    // The separator must be complete: one slash, a missing colon or a bare host and port is not
    // enough.
    for (const char *text : {"w6tcp:/host", "w6tcp//host", "", "host:4001;a=1"}) {
        morva::ObjectUrl url;
        EXPECT_FALSE(morva::parseurl(text, url)) << text;
    }
}

TEST(ObjectUrl, ParameterLookupAndSchemeTest)
{
    morva::ObjectUrl url;
    // app_name is present but empty. param gives an empty string for a missing name as well, so
    // hasParam is the way to tell the two apart.
    ASSERT_TRUE(morva::parseurl("w6tcp://h:1;app_name=;name=c1", url));
    EXPECT_EQ(url.param("name"), "c1");
    EXPECT_EQ(url.param("missing"), "");
    EXPECT_TRUE(url.hasParam("app_name"));
    EXPECT_FALSE(url.hasParam("missing"));
    EXPECT_TRUE(url.isScheme("w6tcp"));
    EXPECT_FALSE(url.isScheme("W6TCP"));
    // The whole scheme must match, not just its beginning, and case counts.
    EXPECT_FALSE(url.isScheme("w6tc"));
}

} // namespace
