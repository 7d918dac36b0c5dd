// Scheme models to text and back, as the router keeps schemes: the text of
// a model reads back as the same model.
#include <gtest/gtest.h>

#include <string>

#include "scheme/scheme_error.h"
#include "scheme/scheme_text.h"
#include "scheme_fixture.h"

namespace {

// Checks that a scheme model survives being written as text and read back, and that a model which
// the text form cannot express is refused. The helper parses a text into a model. The round-trip
// tests write a model, parse the result and compare whole models, while the refusal test spoils a
// good model in one way per case and expects an error code with the output left alone.
w6::Scheme read(const std::string &text, const std::string &name)
{
    w6::Scheme scheme;
    // A non-fatal check, because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(w6::schemeFromText(text, name, scheme), W6ERR_OK) << w6::lastSchemeError();
    return scheme;
}

TEST(SchemeTextTest, DesignExampleRoundTripsExactly)
{
    w6::Scheme first = read(w6test::kTradesScheme, "DEMO_TRADES");
    // The example text sets no life number, so a nonzero one shows that the writer puts it into
    // the text.
    first.lifeNumber = 12;
    std::string text;
    ASSERT_EQ(w6::schemeToText(first, text), W6ERR_OK);
    w6::Scheme second = read(text, "DEMO_TRADES");
    EXPECT_EQ(second, first) << text;
    // And the text is stable: writing the copy gives the same text.
    std::string again;
    ASSERT_EQ(w6::schemeToText(second, again), W6ERR_OK);
    EXPECT_EQ(again, text);
}

TEST(SchemeTextTest, BuiltModelRoundTrips)
{
    // A model made in code, as the demo feed makes its schemes.
    w6::Scheme scheme;
    scheme.name = "FEED";
    w6::SchemeTable table;
    table.name = "quotes";
    w6::FieldType text{w6::TypeKind::Text, 20, 0};
    w6::FieldType price{w6::TypeKind::Decimal, 18, 6};
    // The default "a, b = c" holds the comma and the equals sign that also divide the parts of a
    // line, and must still come back whole.
    table.fields = {{"replID", {w6::TypeKind::Int64, 0, 0}, ""},
                    {"name", text, "a, b = c"},
                    {"price", price, "-1.25"},
                    {"stamp", {w6::TypeKind::Time, 0, 0}, "2024/01/02 03:04:05.006"}};
    table.indexes = {{"IDX", true, {{"replID", false}, {"price", true}}}};
    // Custom values stay plain text: "x=y;z" keeps its own equals sign, and "0x10" must not come
    // back as 16.
    table.custom = {{"request", "1"}, {"reply", "x=y;z"}, {"msgid", "0x10"}};
    scheme.tables.push_back(table);

    std::string out;
    ASSERT_EQ(w6::schemeToText(scheme, out), W6ERR_OK) << w6::lastSchemeError();
    EXPECT_EQ(read(out, "FEED"), scheme) << out;
}

TEST(SchemeTextTest, ModelsWithoutATextFormAreRefused)
{
    struct Case {
        const char *what;
        void (*spoil)(w6::Scheme &);
        uint32_t code;
    };
    // Each case aims at a single fault. Field 3 is isin,c25, which has room for " x", so only the
    // outer space is wrong there; field 0 is replID,i8, for which "x" is no number.
    const Case cases[] = {
        {"separator in a name", [](w6::Scheme &s) { s.tables[0].fields[0].name = "a,b"; }, W6ERR_SCHEME_BAD_FORMAT},
        {"line break in a value", [](w6::Scheme &s) { s.tables[0].custom[0].second = "a\nb"; }, W6ERR_SCHEME_BAD_FORMAT},
        {"outer space in a default", [](w6::Scheme &s) { s.tables[0].fields[3].defaultValue = " x"; }, W6ERR_SCHEME_BAD_FORMAT},
        {"default that does not fit", [](w6::Scheme &s) { s.tables[0].fields[0].defaultValue = "x"; }, W6ERR_SCHEME_BAD_FORMAT},
        {"index on a missing field", [](w6::Scheme &s) { s.tables[0].indexes[0].fields[0].name = "nope"; }, W6ERR_SCHEME_BAD_FORMAT},
        {"field called desc in an index", [](w6::Scheme &s) {
             // The field and the index entry are renamed together, so the index still names an
             // existing field. What remains wrong is the name itself, since desc in an index line
             // is the descending mark.
             s.tables[0].fields[0].name = "desc";
             s.tables[0].indexes[0].fields[0].name = "desc";
         }, W6ERR_SCHEME_BAD_FORMAT},
        {"custom key that reads as a field", [](w6::Scheme &s) { s.tables[0].custom[0].first = "field"; }, W6ERR_SCHEME_BAD_FORMAT},
        {"two tables of one name", [](w6::Scheme &s) { s.tables[1].name = s.tables[0].name; }, W6ERR_SCHEME_BAD_FORMAT},
        {"empty scheme name", [](w6::Scheme &s) { s.name.clear(); }, W6ERR_SCHEME_BAD_FORMAT},
    };
    for (const Case &c : cases) {
        // Read anew for each case, because spoil alters the model in place.
        w6::Scheme scheme = read(w6test::kTradesScheme, "DEMO_TRADES");
        c.spoil(scheme);
        // The marker text shows that a refusal leaves no half-written scheme behind.
        std::string text = "untouched";
        EXPECT_EQ(w6::schemeToText(scheme, text), c.code) << c.what;
        EXPECT_EQ(text, "untouched") << c.what;
        EXPECT_FALSE(w6::lastSchemeError().empty()) << c.what;
    }
}

TEST(SchemeTextTest, EmptySchemeAndLifeNumber)
{
    // 4294967295 is the largest 32-bit unsigned value; one more must be refused below and not wrap
    // round to 0.
    w6::Scheme scheme = read("[dbscheme:E]\nlifenum=4294967295\n", "E");
    EXPECT_TRUE(scheme.tables.empty());
    EXPECT_EQ(scheme.lifeNumber, 4294967295u);
    w6::Scheme out;
    EXPECT_EQ(w6::schemeFromText("[dbscheme:E]\nlifenum=4294967296\n", "E", out), W6ERR_SCHEME_BAD_FORMAT);
}

} // namespace
