// Schemes from the section structure of a filtered scheme.
#include <gtest/gtest.h>

#include <string>

#include "scheme/scheme_error.h"
#include "scheme_fixture.h"
#include "w6sys.h"

namespace {

using w6test::SchemeHandle;

// The structure the replication listener builds to narrow DEMO_TRADES to deals.
const W6SchemePair kSchemePairs[] = {{"table", "deals"}, {nullptr, nullptr}};
// Each pair is the key and value of one line of the text form, and a pair of two nulls ends the
// list. Here qty has no default, unlike in the trades scheme, and the level 3 comparison below
// depends on that.
const W6SchemePair kDealsPairs[] = {{"field", "replID,i8"},
                                    {"field", "qty,i4"},
                                    {"field", "side,a"},
                                    {"index", "IDX_ID,UNIQUE,replID"},
                                    {nullptr, nullptr}};
// A section name is what stands between the brackets in the text form; the list ends with an entry
// whose name is null.
const W6SchemeSection kFiltered[] = {{"dbscheme:DEMO_TRADES", kSchemePairs},
                                     {"table:DEMO_TRADES:deals", kDealsPairs},
                                     {nullptr, nullptr}};

TEST(SchemeStructTest, FilteredSchemeMatchesTheTableOfTheFullScheme)
{
    SchemeHandle filtered;
    ASSERT_EQ(W6SchemeCreateSchemeFromStruct(&filtered.handle, kFiltered, "DEMO_TRADES"), W6ERR_OK)
        << w6::lastSchemeError();
    char name[64];
    uint32_t length = sizeof name;
    ASSERT_EQ(W6SchemeGetSchemeName(filtered.handle, name, &length), W6ERR_OK);
    EXPECT_STREQ(name, "DEMO_TRADES");

    // The same table read from a file has the same shape (its default does not count at level 2).
    SchemeHandle dealsOnly;
    ASSERT_EQ(w6test::loadScheme("[dbscheme:DEMO_TRADES]\ntable=deals\n[table:DEMO_TRADES:deals]\n"
                                 "field=replID,i8\nfield=qty,i4,-5\nfield=side,a\nindex=IDX_ID,UNIQUE,replID\n",
                                 "DEMO_TRADES", &dealsOnly.handle),
              W6ERR_OK);
    EXPECT_NE(W6SchemeEqualSchemesEx(filtered.handle, dealsOnly.handle, 2), 0);
    // At level 3 defaults count, and the file gives qty the default -5 where the structure gives
    // none.
    EXPECT_EQ(W6SchemeEqualSchemesEx(filtered.handle, dealsOnly.handle, 3), 0);
}

TEST(SchemeStructTest, NameMayBeLeftOutWhenThereIsOneScheme)
{
    SchemeHandle a, b;
    // Without a name the only dbscheme section is taken, but a name that is given must match, as
    // the "OTHER" case shows.
    EXPECT_EQ(W6SchemeCreateSchemeFromStruct(&a.handle, kFiltered, nullptr), W6ERR_OK);
    EXPECT_EQ(W6SchemeCreateSchemeFromStruct(&b.handle, kFiltered, ""), W6ERR_OK);
    W6HSCHEME missing = nullptr;
    EXPECT_EQ(W6SchemeCreateSchemeFromStruct(&missing, kFiltered, "OTHER"), W6ERR_SCHEME_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
}

TEST(SchemeStructTest, EmptyStructureAndNullArguments)
{
    const W6SchemeSection none[] = {{nullptr, nullptr}};
    W6HSCHEME scheme = nullptr;
    // A list holding just the end entry is well formed; it fails because no scheme "S" is found in
    // it.
    EXPECT_EQ(W6SchemeCreateSchemeFromStruct(&scheme, none, "S"), W6ERR_SCHEME_NOT_FOUND);
    // kFiltered has no scheme "S" either, yet the answer is the argument error, so the null check
    // comes before the lookup.
    EXPECT_EQ(W6SchemeCreateSchemeFromStruct(nullptr, kFiltered, "S"), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeCreateSchemeFromStruct(&scheme, nullptr, "S"), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(scheme, nullptr);

    // A dbscheme section without pairs is a scheme without tables.
    const W6SchemeSection bare[] = {{"dbscheme:S", nullptr}, {nullptr, nullptr}};
    SchemeHandle empty;
    ASSERT_EQ(W6SchemeCreateSchemeFromStruct(&empty.handle, bare, "S"), W6ERR_OK);
    // Starts at 9 so that the 0 expected below must have been written by the call.
    uint32_t count = 9;
    EXPECT_EQ(W6SchemeGetTableCount(empty.handle, &count), W6ERR_OK);
    EXPECT_EQ(count, 0u);
}

TEST(SchemeStructTest, FaultsNameTheSectionAndPair)
{
    // The index names a field that the table does not declare. Messages count sections and pairs
    // from 1: the table section is the second, and the index its second pair.
    const W6SchemePair badIndex[] = {{"field", "replID,i8"}, {"index", "IDX,UNIQUE,nope"}, {nullptr, nullptr}};
    // A null value beside a real key is a fault and must not be taken for the end of the list,
    // which needs both to be null.
    const W6SchemePair nullValue[] = {{"field", nullptr}, {nullptr, nullptr}};
    struct Case {
        const W6SchemePair *tablePairs;
        uint32_t code;
        const char *reason;
    };
    const Case cases[] = {
        {badIndex, W6ERR_SCHEME_BAD_INDEX, "section 2, pair 2: index 'IDX' names the missing field 'nope'"},
        {nullValue, W6ERR_SCHEME_BAD_FORMAT, "section 2, pair 1: pair with a null text"},
    };
    for (const Case &c : cases) {
        // The listing names table t properly, so the first fault met lies in the table section, as
        // the expected messages say.
        const W6SchemePair listing[] = {{"table", "t"}, {nullptr, nullptr}};
        const W6SchemeSection sections[] = {{"dbscheme:S", listing}, {"table:S:t", c.tablePairs}, {nullptr, nullptr}};
        W6HSCHEME scheme = nullptr;
        EXPECT_EQ(W6SchemeCreateSchemeFromStruct(&scheme, sections, "S"), c.code);
        // A failed call leaves the caller's handle null, so there is nothing to free.
        EXPECT_EQ(scheme, nullptr);
        // Searched as a part of the message, so other words may stand around the reason.
        EXPECT_NE(w6::lastSchemeError().find(c.reason), std::string::npos) << w6::lastSchemeError();
    }
}

} // namespace
