// The scheme readers' contracts: size protocol, bad arguments, handle
// lifetimes, life numbers and comparison levels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scheme_fixture.h"
#include "testing.h"
#include "w6sys.h"

namespace {

using w6test::kTradesScheme;
using w6test::loadScheme;
using w6test::SchemeHandle;

// Checks the calls that read a loaded scheme, against the trades scheme of the fixture header.
// Each fixture test loads the scheme afresh, then takes a table from the scheme and an index from
// that table, so the handles must be obtained in that order. The tests pass these handles to the
// readers with good, absent, out-of-range and null input, and look at the answer code as well as
// at what was written. A second, parameterised suite loads the scheme beside an edited copy and
// compares the two at levels 0 to 3.
class SchemeReadersTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_EQ(loadScheme(kTradesScheme, "DEMO_TRADES", &scheme.handle), W6ERR_OK);
        // Positions count from zero: table 0 is orders, and index 1 below is IDX_ISIN, which has
        // the two fields isin and moment.
        ASSERT_EQ(W6SchemeGetTableByIndex(scheme.handle, 0, &orders), W6ERR_OK);
        ASSERT_EQ(W6SchemeGetIndexByIndex(orders, 1, &index), W6ERR_OK);
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp has failed, so either handle may still be
        // null, and the free calls answer null with an error.
        if (index)
            W6SchemeFreeIndex(index);
        if (orders)
            W6SchemeFreeTableScheme(orders);
    }

    // Freed by its own destructor, which runs after TearDown, so the index and the table are
    // released before the scheme they came from.
    SchemeHandle scheme;
    W6HTABLE orders = nullptr;
    W6HINDEX index = nullptr;
};

TEST_F(SchemeReadersTest, SizeProtocolOfEveryText)
{
    // Each reader with a null buffer, a buffer one byte short and one that fits.
    using Reader = uint32_t (*)(SchemeReadersTest &, char *, uint32_t *);
    // The lambdas capture nothing, so they convert to plain function pointers and get the fixture
    // as an argument. They reach the handles through a SchemeReadersTest reference, which is why
    // those members are public.
    struct TextCase {
        const char *what;
        Reader read;
        const char *expected;
    };
    // Field 4 of orders is price (replID, replRev, replAct and isin come before it), and its
    // default is the text "0".
    const TextCase cases[] = {
        {"scheme name", [](SchemeReadersTest &t, char *b, uint32_t *l) { return W6SchemeGetSchemeName(t.scheme.handle, b, l); }, "DEMO_TRADES"},
        {"table name", [](SchemeReadersTest &t, char *b, uint32_t *l) { return W6SchemeGetTableName(t.orders, b, l); }, "orders"},
        {"custom field", [](SchemeReadersTest &t, char *b, uint32_t *l) { return W6SchemeGetCustomField(t.orders, "LocalTimeField", b, l); }, "moment"},
        {"default value", [](SchemeReadersTest &t, char *b, uint32_t *l) { return W6SchemeGetFieldDefValueByIndex(t.orders, 4, b, l); }, "0"},
        {"index name", [](SchemeReadersTest &t, char *b, uint32_t *l) { return W6SchemeGetIndexName(t.index, b, l); }, "IDX_ISIN"},
    };
    for (const TextCase &c : cases) {
        // The size counts the terminating zero: "orders" needs 7.
        uint32_t needed = static_cast<uint32_t>(std::strlen(c.expected) + 1);
        // A value far above the need shows that the call overwrites the length when the buffer is
        // null, whatever came in.
        uint32_t length = 1000;
        EXPECT_EQ(c.read(*this, nullptr, &length), W6ERR_BUFFER_TOO_SMALL) << c.what;
        EXPECT_EQ(length, needed) << c.what;

        char buffer[80];
        // The fill makes a stray write visible. The longest text needs 12 bytes, so buffer[needed]
        // below stays inside the 80.
        std::memset(buffer, 'x', sizeof buffer);
        length = needed - 1;
        EXPECT_EQ(c.read(*this, buffer, &length), W6ERR_BUFFER_TOO_SMALL) << c.what;
        EXPECT_EQ(length, needed) << c.what;
        EXPECT_EQ(buffer[0], 'x') << c.what << ": a short buffer is left alone";

        length = needed;
        EXPECT_EQ(c.read(*this, buffer, &length), W6ERR_OK) << c.what;
        EXPECT_STREQ(buffer, c.expected) << c.what;
        // For "orders" the zero lands in buffer[6], so buffer[7] must still hold the fill.
        EXPECT_EQ(buffer[needed], 'x') << c.what << ": wrote past the text";
    }
}

TEST_F(SchemeReadersTest, AbsentCustomFieldAnswersWithAndWithoutBuffer)
{
    // The builder sizes its buffers from every probe answer, this one too.
    uint32_t length = 0;
    EXPECT_EQ(W6SchemeGetCustomField(orders, "reply", nullptr, &length), W6ERR_SCHEME_NO_CUSTOM_FIELD);
    // One byte is the size of an empty text with its zero, so a caller that allocates from this
    // length never asks for nothing, although the code says the field is absent.
    EXPECT_EQ(length, 1u);
    char buffer[8];
    length = sizeof buffer;
    EXPECT_EQ(W6SchemeGetCustomField(orders, "reply", buffer, &length), W6ERR_SCHEME_NO_CUSTOM_FIELD);
    EXPECT_EQ(W6SchemeGetCustomField(orders, "MSGID", buffer, &length), W6ERR_SCHEME_NO_CUSTOM_FIELD)
        << "custom field names are case-sensitive";
}

TEST_F(SchemeReadersTest, PositionsOutOfRangeAndNullArguments)
{
    W6FieldInfo field;
    W6IndexFieldInfo indexField;
    W6HTABLE table = nullptr;
    W6HINDEX idx = nullptr;
    uint32_t value = 0;
    char buffer[8];
    uint32_t length = sizeof buffer;
    // The scheme has two tables, orders has six fields and two indexes, and IDX_ISIN has two
    // fields, so each position used here is the first one past the end.
    EXPECT_EQ(W6SchemeGetTableByIndex(scheme.handle, 2, &table), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetFieldInfoByIndex(orders, 6, &field), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetFieldDefValueByIndex(orders, 6, buffer, &length), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetIndexByIndex(orders, 2, &idx), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetIndexFieldInfo(index, 2, &indexField), W6ERR_INVALID_ARGUMENT);
    // The handles began as null, so this shows that a refused position hands out nothing.
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(idx, nullptr);

    EXPECT_EQ(W6SchemeGetTableCount(nullptr, &value), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetTableCount(scheme.handle, nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetTableByName(scheme.handle, nullptr, &table), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetSchemeName(scheme.handle, buffer, nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetLifeNum(nullptr, &value), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeSetLifeNum(nullptr, 1), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetCustomField(orders, nullptr, buffer, &length), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetCustomField(nullptr, "msgid", buffer, &length), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetFieldCount(nullptr, &value), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetFieldInfoByIndex(orders, 0, nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetIndexCount(orders, nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetIndexInfo(nullptr, &value), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetIndexFieldCount(index, nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeGetIndexName(nullptr, buffer, &length), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6RecordGetStructSize(nullptr, &value), W6ERR_INVALID_ARGUMENT);
    // Freeing null is an error and not a silent no-op, so owners such as SchemeHandle test the
    // handle first.
    EXPECT_EQ(W6SchemeFreeScheme(nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeFreeTableScheme(nullptr), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6SchemeFreeIndex(nullptr), W6ERR_INVALID_ARGUMENT);
    // This call answers a truth value and not an error code, so a null scheme gives 0, meaning not
    // equal.
    EXPECT_EQ(W6SchemeEqualSchemesEx(nullptr, scheme.handle, 2), 0);
}

TEST_F(SchemeReadersTest, TableAndIndexHandlesOutliveTheirScheme)
{
    W6SchemeFreeScheme(scheme.handle);
    // Cleared because the destructor of SchemeHandle would otherwise free the same scheme a second
    // time.
    scheme.handle = nullptr;
    char name[16];
    uint32_t length = sizeof name;
    EXPECT_EQ(W6SchemeGetTableName(orders, name, &length), W6ERR_OK);
    EXPECT_STREQ(name, "orders");
    // The length is both input and output, so it is set back to the full buffer size before the
    // next call.
    length = sizeof name;
    EXPECT_EQ(W6SchemeGetIndexName(index, name, &length), W6ERR_OK);
    EXPECT_STREQ(name, "IDX_ISIN");
}

TEST_F(SchemeReadersTest, LifeNumberChangesOnlyItsScheme)
{
    // Loaded from a second file with the same text, which gives an equal but separate scheme.
    SchemeHandle second;
    ASSERT_EQ(loadScheme(kTradesScheme, "DEMO_TRADES", &second.handle), W6ERR_OK);
    // A start value other than 0 proves that the 0 expected below was written by the call.
    uint32_t life = 99;
    ASSERT_EQ(W6SchemeGetLifeNum(scheme.handle, &life), W6ERR_OK);
    EXPECT_EQ(life, 0u);
    ASSERT_EQ(W6SchemeSetLifeNum(scheme.handle, 7), W6ERR_OK);
    ASSERT_EQ(W6SchemeGetLifeNum(scheme.handle, &life), W6ERR_OK);
    EXPECT_EQ(life, 7u);
    ASSERT_EQ(W6SchemeGetLifeNum(second.handle, &life), W6ERR_OK);
    EXPECT_EQ(life, 0u);
    // A new life does not change the scheme's shape.
    EXPECT_NE(W6SchemeEqualSchemesEx(scheme.handle, second.handle, 2), 0);
    // Readers of the table taken before still work.
    uint32_t count = 0;
    EXPECT_EQ(W6SchemeGetFieldCount(orders, &count), W6ERR_OK);
    EXPECT_EQ(count, 6u);
}

struct EqualCase {
    const char *what;
    const char *changed; // the trades scheme with one change
    // Indexed by the level passed to the comparison; nonzero means the two schemes must count as
    // equal there.
    int equalAtLevel[4];
};

class SchemeEqualityTest : public ::testing::TestWithParam<EqualCase> {};

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    // Changes the first occurrence only. The searched text must be present: otherwise find gives
    // npos and replace throws std::out_of_range, here already while the constants below are being
    // initialised.
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST_P(SchemeEqualityTest, ComparesByLevel)
{
    const EqualCase &c = GetParam();
    SchemeHandle base, changed;
    ASSERT_EQ(loadScheme(kTradesScheme, "DEMO_TRADES", &base.handle), W6ERR_OK);
    ASSERT_EQ(loadScheme(c.changed, "DEMO_TRADES", &changed.handle), W6ERR_OK) << c.what;
    // Both sides are reduced to true or false, since only zero or nonzero matters in the answer.
    for (uint32_t level = 0; level < 4; ++level)
        EXPECT_EQ(W6SchemeEqualSchemesEx(base.handle, changed.handle, level) != 0, c.equalAtLevel[level] != 0)
            << c.what << " at level " << level;
}

// These strings live at namespace scope because EqualCase keeps bare pointers to their characters,
// which must stay valid until the tests run.
const std::string kSame = kTradesScheme;
const std::string kFieldType = replaced(kTradesScheme, "qty,i4", "qty,i8");
const std::string kIndexMark = replaced(kTradesScheme, "moment,desc", "moment");
const std::string kDefault = replaced(kTradesScheme, "qty,i4,-5", "qty,i4,5");
const std::string kCustom = replaced(kTradesScheme, "msgid=100", "msgid=101");
// Only the listing is swapped and the table sections stay where they are, so the listing alone
// decides the order of the tables.
const std::string kTableOrder = replaced(kTradesScheme, "table=orders\ntable=deals", "table=deals\ntable=orders");

// In these cases each level adds to what the one before compares: table order counts from level 0,
// field types from 1, the descending mark from 2, defaults and custom field values only at 3.
// Changing qty from i4 to i8 thus passes at level 0 and fails at 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Changes, SchemeEqualityTest,
    ::testing::Values(EqualCase{"same text", kSame.c_str(), {1, 1, 1, 1}},
                      EqualCase{"field type", kFieldType.c_str(), {1, 0, 0, 0}},
                      EqualCase{"descending mark", kIndexMark.c_str(), {1, 1, 0, 0}},
                      EqualCase{"default value", kDefault.c_str(), {1, 1, 1, 0}},
                      EqualCase{"custom field", kCustom.c_str(), {1, 1, 1, 0}},
                      EqualCase{"table order", kTableOrder.c_str(), {0, 0, 0, 0}}));

TEST(SchemeEqualityFaultTest, InjectedFailureAnswersNotEqual)
{
    SchemeHandle a;
    ASSERT_EQ(loadScheme(kTradesScheme, "DEMO_TRADES", &a.handle), W6ERR_OK);
    w6test_fail("W6SchemeEqualSchemesEx", 1, 1);
    // A scheme compared with itself is equal, so 0 can only come from the injected failure; the
    // same call on the next line shows that the failure is used up after one answer.
    EXPECT_EQ(W6SchemeEqualSchemesEx(a.handle, a.handle, 2), 0);
    EXPECT_NE(W6SchemeEqualSchemesEx(a.handle, a.handle, 2), 0);
    w6test_reset();
}

} // namespace
