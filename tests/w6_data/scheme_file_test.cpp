// Scheme files through W6SchemeCreateSchemeFromUrl: what a good file gives
// every reader, and how a bad one is refused whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scheme/scheme_error.h"
#include "scheme_fixture.h"
#include "w6sys.h"

namespace {

using w6test::kTradesScheme;
using w6test::loadScheme;
using w6test::SchemeHandle;

// Loads scheme text from files and checks what the reading functions give for a good file and
// which code and line a bad one is refused with. The readers go down by handles from the scheme to
// a table and on to its fields and indexes; table and index handles are freed by the test, the
// scheme by its SchemeHandle or by hand. Texts of unknown size take two calls, one for the size
// and one for the bytes, and this helper does both for custom keys. Faults are listed as data and
// run through one parameterized test.
std::string customField(W6HTABLE table, const char *name, uint32_t *code)
{
    // The builder's probe: a null buffer first, then a buffer of the size given.
    uint32_t length = 0;
    uint32_t probe = W6SchemeGetCustomField(table, name, nullptr, &length);
    // "Too small" is the good outcome of the probe: the key exists and length now holds the size.
    // Any other code goes to the caller with an empty string.
    if (probe != W6ERR_BUFFER_TOO_SMALL) {
        *code = probe;
        return {};
    }
    // The size includes the terminating zero, which lets the buffer be returned as a C string.
    std::vector<char> buffer(length);
    *code = W6SchemeGetCustomField(table, name, buffer.data(), &length);
    return buffer.data();
}

TEST(SchemeFileTest, ReadersSeeTheWholeDesignExample)
{
    SchemeHandle scheme;
    ASSERT_EQ(loadScheme(kTradesScheme, "DEMO_TRADES", &scheme.handle), W6ERR_OK) << w6::lastSchemeError();

    char name[64];
    uint32_t length = sizeof name;
    ASSERT_EQ(W6SchemeGetSchemeName(scheme.handle, name, &length), W6ERR_OK);
    EXPECT_STREQ(name, "DEMO_TRADES");
    uint32_t count = 0;
    ASSERT_EQ(W6SchemeGetTableCount(scheme.handle, &count), W6ERR_OK);
    ASSERT_EQ(count, 2u);

    W6HTABLE orders = nullptr;
    ASSERT_EQ(W6SchemeGetTableByIndex(scheme.handle, 0, &orders), W6ERR_OK);
    // The length is both input and output, so the full capacity is set again before the buffer is
    // reused.
    length = sizeof name;
    ASSERT_EQ(W6SchemeGetTableName(orders, name, &length), W6ERR_OK);
    EXPECT_STREQ(name, "orders");

    ASSERT_EQ(W6SchemeGetFieldCount(orders, &count), W6ERR_OK);
    ASSERT_EQ(count, 6u);
    W6FieldInfo info;
    // Field indexes start at 0 in file order. The type text is also split into numbers: d16.5
    // gives 16 and 5, and c25 gives 25.
    ASSERT_EQ(W6SchemeGetFieldInfoByIndex(orders, 4, &info), W6ERR_OK);
    EXPECT_STREQ(info.name, "price");
    EXPECT_STREQ(info.type, "d16.5");
    EXPECT_EQ(info.num1, 16u);
    EXPECT_EQ(info.num2, 5u);
    ASSERT_EQ(W6SchemeGetFieldInfoByIndex(orders, 3, &info), W6ERR_OK);
    EXPECT_STREQ(info.type, "c25");
    EXPECT_EQ(info.num1, 25u);

    // Default values: "0" for price, the empty text for a field without one.
    length = 0;
    EXPECT_EQ(W6SchemeGetFieldDefValueByIndex(orders, 4, nullptr, &length), W6ERR_BUFFER_TOO_SMALL);
    // One character and its zero. The next call passes this same length on as the buffer size.
    EXPECT_EQ(length, 2u);
    char text[8];
    EXPECT_EQ(W6SchemeGetFieldDefValueByIndex(orders, 4, text, &length), W6ERR_OK);
    EXPECT_STREQ(text, "0");
    length = 0;
    EXPECT_EQ(W6SchemeGetFieldDefValueByIndex(orders, 0, nullptr, &length), W6ERR_BUFFER_TOO_SMALL);
    // A field without a default is not an error; its empty text still needs one byte for the zero.
    EXPECT_EQ(length, 1u);

    uint32_t code = 0;
    EXPECT_EQ(customField(orders, "msgid", &code), "100");
    EXPECT_EQ(code, W6ERR_OK);
    EXPECT_EQ(customField(orders, "LocalTimeField", &code), "moment");
    // The returned text is ignored, since a key that the table lacks is reported through the code.
    customField(orders, "REC_TIME_FIELD", &code);
    EXPECT_EQ(code, W6ERR_SCHEME_NO_CUSTOM_FIELD);

    ASSERT_EQ(W6SchemeGetIndexCount(orders, &count), W6ERR_OK);
    ASSERT_EQ(count, 2u);
    W6HINDEX index = nullptr;
    ASSERT_EQ(W6SchemeGetIndexByIndex(orders, 1, &index), W6ERR_OK);
    length = 0;
    ASSERT_EQ(W6SchemeGetIndexName(index, nullptr, &length), W6ERR_BUFFER_TOO_SMALL);
    std::vector<char> indexName(length);
    ASSERT_EQ(W6SchemeGetIndexName(index, indexName.data(), &length), W6ERR_OK);
    EXPECT_STREQ(indexName.data(), "IDX_ISIN");
    // Starts at 9, neither of the two valid answers, so a call that leaves the output untouched
    // would fail the check.
    uint32_t unique = 9;
    ASSERT_EQ(W6SchemeGetIndexInfo(index, &unique), W6ERR_OK);
    EXPECT_EQ(unique, 0u);
    ASSERT_EQ(W6SchemeGetIndexFieldCount(index, &count), W6ERR_OK);
    ASSERT_EQ(count, 2u);
    W6IndexFieldInfo field;
    ASSERT_EQ(W6SchemeGetIndexFieldInfo(index, 0, &field), W6ERR_OK);
    EXPECT_STREQ(field.name, "isin");
    EXPECT_EQ(field.descending, 0u);
    // The direction belongs to each field and not to the index: isin is ascending and moment
    // descending within IDX_ISIN.
    ASSERT_EQ(W6SchemeGetIndexFieldInfo(index, 1, &field), W6ERR_OK);
    EXPECT_STREQ(field.name, "moment");
    EXPECT_EQ(field.descending, 1u);
    // Freed before the variable is reused for the other index, as each handle needs its own
    // release.
    EXPECT_EQ(W6SchemeFreeIndex(index), W6ERR_OK);

    ASSERT_EQ(W6SchemeGetIndexByIndex(orders, 0, &index), W6ERR_OK);
    ASSERT_EQ(W6SchemeGetIndexInfo(index, &unique), W6ERR_OK);
    EXPECT_EQ(unique, 1u);
    EXPECT_EQ(W6SchemeFreeIndex(index), W6ERR_OK);

    // Record size: i8 i8 i8 c25 (26) d16.5 (11) t (10, aligned to 2) = 72 -> rounded to 8.
    uint32_t size = 0;
    ASSERT_EQ(W6RecordGetStructSize(orders, &size), W6ERR_OK);
    // The three i8 end at 24, c25 at 50 and d16.5 at 61. One byte of padding puts t at 62, and it
    // ends at 72, already a multiple of 8.
    EXPECT_EQ(size, 72u);
    EXPECT_EQ(W6SchemeFreeTableScheme(orders), W6ERR_OK);

    W6HTABLE deals = nullptr;
    ASSERT_EQ(W6SchemeGetTableByName(scheme.handle, "deals", &deals), W6ERR_OK);
    ASSERT_EQ(W6SchemeGetFieldInfoByIndex(deals, 2, &info), W6ERR_OK);
    EXPECT_STREQ(info.type, "a");
    EXPECT_EQ(W6SchemeFreeTableScheme(deals), W6ERR_OK);
    // Table names are case-sensitive, so "Deals" does not find "deals".
    EXPECT_EQ(W6SchemeGetTableByName(scheme.handle, "Deals", &deals), W6ERR_SCHEME_NO_TABLE);
}

TEST(SchemeFileTest, SeveralSchemesInOneFile)
{
    // The leading line end keeps the new header on a line of its own, however the first text ends.
    std::string text = std::string(kTradesScheme) + "\n[dbscheme:OTHER]\ntable=t\n[table:OTHER:t]\nfield=x,u4\n";
    SchemeHandle other;
    ASSERT_EQ(loadScheme(text, "OTHER", &other.handle), W6ERR_OK) << w6::lastSchemeError();
    uint32_t count = 0;
    ASSERT_EQ(W6SchemeGetTableCount(other.handle, &count), W6ERR_OK);
    // Tables are counted per scheme: the two of DEMO_TRADES in the same file do not add to this
    // one.
    EXPECT_EQ(count, 1u);
    SchemeHandle missing;
    // The file itself is well formed, so a scheme name that is not in it gets its own code instead
    // of a format error.
    EXPECT_EQ(loadScheme(text, "NOPE", &missing.handle), W6ERR_SCHEME_NOT_FOUND);
    EXPECT_EQ(missing.handle, nullptr);
}

TEST(SchemeFileTest, CommentsBlankLinesSpacesAndLineEnds)
{
    // Begins with the UTF-8 byte order mark and ends its lines with CRLF. Comments start with ';'
    // or '#', and spaces stand inside the brackets and around names, '=' and commas; none of this
    // may reach the stored values.
    const char *text = "\xEF\xBB\xBF; a comment\r\n# another\r\n\r\n[ dbscheme:S ]\r\n table = t \r\n"
                       "[table:S:t]\r\nfield = price , d5.2 , -1.5\r\nindex = I , unique , price , DESC\r\n";
    SchemeHandle scheme;
    ASSERT_EQ(loadScheme(text, "S", &scheme.handle), W6ERR_OK) << w6::lastSchemeError();
    W6HTABLE table = nullptr;
    ASSERT_EQ(W6SchemeGetTableByName(scheme.handle, "t", &table), W6ERR_OK);
    char value[16];
    uint32_t length = sizeof value;
    ASSERT_EQ(W6SchemeGetFieldDefValueByIndex(table, 0, value, &length), W6ERR_OK);
    // The text is compared exactly, so a space or carriage return left on the value would fail
    // here.
    EXPECT_STREQ(value, "-1.5");
    W6HINDEX index = nullptr;
    ASSERT_EQ(W6SchemeGetIndexByIndex(table, 0, &index), W6ERR_OK);
    uint32_t unique = 0;
    W6IndexFieldInfo field;
    ASSERT_EQ(W6SchemeGetIndexInfo(index, &unique), W6ERR_OK);
    ASSERT_EQ(W6SchemeGetIndexFieldInfo(index, 0, &field), W6ERR_OK);
    // "unique" in lower case and "DESC" in upper case both count as keywords, not as field names.
    EXPECT_EQ(unique, 1u);
    EXPECT_EQ(field.descending, 1u);
    W6SchemeFreeIndex(index);
    W6SchemeFreeTableScheme(table);
}

struct BadFile {
    const char *what;
    const char *text;
    uint32_t code;
    const char *reason; // part of the error text, with the line
};

class BadSchemeFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadSchemeFileTest, IsRefusedWholeWithCodeAndLine)
{
    const BadFile &c = GetParam();
    // A marker that is never dereferenced. Unlike null, it also reveals a failed load that clears
    // the output.
    W6HSCHEME scheme = reinterpret_cast<W6HSCHEME>(0x1);
    EXPECT_EQ(loadScheme(c.text, "S", &scheme), c.code) << c.what;
    EXPECT_EQ(scheme, reinterpret_cast<W6HSCHEME>(0x1)) << "no scheme handed out";
    EXPECT_NE(w6::lastSchemeError().find(c.reason), std::string::npos) << w6::lastSchemeError();
}

#define HEAD "[dbscheme:S]\ntable=t\n[table:S:t]\n"

INSTANTIATE_TEST_SUITE_P(
    Faults, BadSchemeFileTest,
    ::testing::Values(
        BadFile{"unknown type", HEAD "field=a,i4\nfield=b,q7\n", W6ERR_SCHEME_BAD_TYPE, "line 5: unknown field type 'q7'"},
        BadFile{"type without numbers", HEAD "field=a,c\n", W6ERR_SCHEME_BAD_TYPE, "line 4:"},
        BadFile{"duplicate field", HEAD "field=a,i4\nfield=a,i8\n", W6ERR_SCHEME_DUP_FIELD, "line 5: duplicate field 'a'"},
        BadFile{"index on a missing field", HEAD "field=a,i4\nindex=I,UNIQUE,b\n", W6ERR_SCHEME_BAD_INDEX,
                "line 5: index 'I' names the missing field 'b'"},
        BadFile{"index without fields", HEAD "field=a,i4\nindex=I,UNIQUE\n", W6ERR_SCHEME_BAD_INDEX, "line 5:"},
        BadFile{"desc before any field", HEAD "field=a,i4\nindex=I,desc,a\n", W6ERR_SCHEME_BAD_INDEX, "line 5:"},
        BadFile{"duplicate index", HEAD "field=a,i4\nindex=I,a\nindex=I,a\n", W6ERR_SCHEME_BAD_INDEX, "line 6:"},
        BadFile{"bad number default", HEAD "field=a,i4,12x\n", W6ERR_SCHEME_BAD_VALUE, "line 4: default value '12x'"},
        BadFile{"default out of range", HEAD "field=a,u1,256\n", W6ERR_SCHEME_BAD_VALUE, "line 4:"},
        BadFile{"bad decimal default", HEAD "field=a,d5.2,1.234\n", W6ERR_SCHEME_BAD_VALUE, "line 4:"},
        BadFile{"bad numbers in type", HEAD "field=a,d3.4\n", W6ERR_SCHEME_BAD_TYPE, "line 4:"},
        BadFile{"field without type", HEAD "field=a\n", W6ERR_SCHEME_BAD_FORMAT, "line 4:"},
        BadFile{"bad field name", HEAD "field=a b,i4\n", W6ERR_SCHEME_BAD_FORMAT, "line 4:"},
        BadFile{"line without =", HEAD "field a,i4\n", W6ERR_SCHEME_BAD_FORMAT, "line 4: line without '='"},
        BadFile{"line before a section", "table=t\n" HEAD, W6ERR_SCHEME_BAD_FORMAT, "line 1:"},
        BadFile{"broken header", "[dbscheme:S\ntable=t\n", W6ERR_SCHEME_BAD_FORMAT, "line 1:"},
        BadFile{"unknown section", HEAD "field=a,i4\n[other]\n", W6ERR_SCHEME_BAD_FORMAT, "line 5: unknown section"},
        BadFile{"listed table without section", "[dbscheme:S]\ntable=t\ntable=u\n[table:S:t]\nfield=a,i4\n",
                W6ERR_SCHEME_NO_TABLE, "line 3: no section [table:S:u]"},
        BadFile{"section not listed", HEAD "field=a,i4\n[table:S:u]\nfield=a,i4\n", W6ERR_SCHEME_BAD_FORMAT, "line 5:"},
        BadFile{"table listed twice", "[dbscheme:S]\ntable=t\ntable=t\n[table:S:t]\n", W6ERR_SCHEME_BAD_FORMAT, "line 3:"},
        BadFile{"second section", HEAD "field=a,i4\n[table:S:t]\n", W6ERR_SCHEME_BAD_FORMAT, "line 5:"},
        BadFile{"duplicate custom key", HEAD "msgid=1\nmsgid=2\n", W6ERR_SCHEME_BAD_FORMAT, "line 5:"},
        BadFile{"unknown key of dbscheme", "[dbscheme:S]\ncolour=red\n", W6ERR_SCHEME_BAD_FORMAT, "line 2:"},
        BadFile{"bad life number", "[dbscheme:S]\nlifenum=-1\n", W6ERR_SCHEME_BAD_FORMAT, "line 2:"},
        BadFile{"name too long", "[dbscheme:S]\ntable=t\n[table:S:t]\nfield=a234567890123456789012345678901234567890123456789012345678901234,i4\n",
                W6ERR_SCHEME_BAD_FORMAT, "line 4:"},
        // A fault in another scheme of the same file refuses the file too.
        BadFile{"fault elsewhere in the file", HEAD "field=a,i4\n[dbscheme:X]\ntable=y\n[table:X:y]\nfield=b,q\n",
                W6ERR_SCHEME_BAD_TYPE, "line 8:"}));

#undef HEAD

TEST(SchemeFileTest, RecordsAboveTheLimitAreRefused)
{
    std::string text = "[dbscheme:S]\ntable=t\n[table:S:t]\n";
    // Each c1048576 takes 1048577 bytes with its zero, so 64 of them need 67108928 bytes, just 64
    // more than the 64 MiB of 67108864.
    for (int i = 0; i < 64; ++i)
        text += "field=f" + std::to_string(i) + ",c1048576\n";
    W6HSCHEME scheme = nullptr;
    EXPECT_EQ(loadScheme(text, "S", &scheme), W6ERR_SCHEME_BAD_FORMAT);
    // W6ERR_SCHEME_BAD_FORMAT stands for many faults, so the text is needed to show that the size
    // limit was the cause.
    EXPECT_NE(w6::lastSchemeError().find("exceeds 64 MiB"), std::string::npos) << w6::lastSchemeError();
    EXPECT_EQ(scheme, nullptr);
}

TEST(SchemeFileTest, UrlsAndFiles)
{
    struct UrlCase {
        std::string url;
        uint32_t code;
    };
    // The cases share a real, valid file, so a refused URL built on it fails by its form and not
    // by its content.
    std::string good = w6test::writeSchemeFile(kTradesScheme);
    // A URL has the form "|FILE|path|scheme". The cases leave out the scheme name, the path, the
    // last separator, the leading bar and then everything. The last two have the right form but
    // name a missing file and a directory, so they get the file error instead of the URL error.
    const UrlCase cases[] = {
        {"|FILE|" + good + "|DEMO_TRADES", W6ERR_OK},
        {"|FILE|" + good + "|", W6ERR_SCHEME_BAD_URL},
        {"|FILE||DEMO_TRADES", W6ERR_SCHEME_BAD_URL},
        {"|FILE|" + good, W6ERR_SCHEME_BAD_URL},
        {"FILE|" + good + "|DEMO_TRADES", W6ERR_SCHEME_BAD_URL},
        {"", W6ERR_SCHEME_BAD_URL},
        {"|FILE|/nonexistent/dir/x.ini|DEMO_TRADES", W6ERR_SCHEME_FILE},
        {"|FILE|" + ::testing::TempDir() + "|DEMO_TRADES", W6ERR_SCHEME_FILE},
    };
    for (const UrlCase &c : cases) {
        W6HSCHEME scheme = nullptr;
        EXPECT_EQ(W6SchemeCreateSchemeFromUrl(&scheme, c.url.c_str(), nullptr, 5000, 0), c.code) << c.url;
        // No SchemeHandle is used here, so a scheme that was created must be freed by hand; after
        // a refusal the handle is still null.
        if (scheme)
            W6SchemeFreeScheme(scheme);
    }
    W6HSCHEME scheme = nullptr;
    // The URL has the right form, so the null output pointer alone explains the refusal.
    EXPECT_EQ(W6SchemeCreateSchemeFromUrl(nullptr, "|FILE|x|y", nullptr, 0, 0), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeCreateSchemeFromUrl(&scheme, nullptr, nullptr, 0, 0), W6ERR_INVALID_ARGUMENT);
}

} // namespace
