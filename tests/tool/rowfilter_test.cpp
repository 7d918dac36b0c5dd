/*
 * Compiles filter expressions against a five-column row layout and checks which of five fixed rows
 * pass, or which message and position a wrong expression gives. The column offsets, the row
 * builder and the data size describe one memory layout and must change together, because the
 * builder writes values at the offsets that the compiled filter reads. Expected results are
 * positions in the fixed row list, so reordering the rows changes the meaning of the tables. The
 * last test uses the same columns to complete a name at the cursor.
 */
#include "tablefixture.h"

#include "rowfilter/columncompletion.h"
#include "rowfilter/rowfilter.h"

#include "codecs/calendar.h"
#include "codecs/fieldcodecs.h"

#include <morva.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace glintor;
using namespace glintor::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// price d12.4, at t, name c8, n i4, big u8: a row block is the 48 data
// bytes and five null flags.
constexpr uint32_t kDataSize = 48;

// Each entry ends with the column's size and offset. Its place in the list also picks its null
// flag: name is third, so its flag is byte 48 + 2 of a block.
std::vector<TFieldExtractor> fields()
{
    return extractors({{"price", "d12.4", 16, 0},
                       {"at", "t", 10, 16},
                       {"name", "c8", 9, 26},
                       {"n", "i4", 4, 36},
                       {"big", "u8", 8, 40}});
}

struct Row {
    std::vector<uint8_t> block = std::vector<uint8_t>(kDataSize + 5, 0);
};

Row row(double price, CivilDateTime at, const char *name, int32_t n, uint64_t big = 0, uint8_t nameFlag = nfValue)
{
    Row r;
    EXPECT_EQ(WriteDecimal("d12.4", r.block.data(), price), MV_ERR_OK);
    EXPECT_EQ(WriteTime("t", tpDate | tpTime, r.block.data() + 16, *EncodeDateTime(at)), MV_ERR_OK);
    // At most eight of the field's nine bytes are written, so the ninth stays zero from the
    // block's start value and ends even a full name.
    std::strncpy(reinterpret_cast<char *>(r.block.data() + 26), name, 8);
    std::memcpy(r.block.data() + 36, &n, sizeof n);
    std::memcpy(r.block.data() + 40, &big, sizeof big);
    r.block[kDataSize + 2] = nameFlag;
    return r;
}

// Five rows whose texts and values order differently: 9.5 < 10.25 < 100 as
// numbers but not as texts, and dates across a month and a year.
const std::vector<Row> &rows()
{
    static const std::vector<Row> r = {
        row(9.5, {2026, 12, 16, 10, 30, 5, 250}, "XS12ab", -1),
        row(10.25, {2026, 12, 16, 9, 0, 0, 0}, "xs99", 1, 18'000'000'000'000'000'000ull),
        row(100, {2026, 11, 30, 23, 59, 59, 999}, "DE0012", 0),
        row(-3, {2025, 1, 1, 0, 0, 0, 0}, "", 7),
        row(100.0001, {2026, 12, 17, 0, 0, 0, 0}, "nulled", 2, 0, nfNull),
    };
    return r;
}

std::vector<int> matching(const std::string &expression)
{
    const TRowFilter filter = TRowFilter::Compile(expression, fields(), kDataSize);
    std::vector<int> out;
    for (size_t i = 0; i < rows().size(); ++i)
        if (filter.Matches(rows()[i].block.data()))
            out.push_back(static_cast<int>(i));
    return out;
}

} // namespace

TEST(RowFilter, ComparesValuesByTheirColumnsTypes)
{
    // "not" takes only the next condition or bracket: in the last case it passes rows 0, 1 and 3,
    // and "price > 0" then drops row 3 with its -3. Row 4 holds the bytes "nulled" under a null
    // flag, so a comparison that ignored the flag would let it pass the != case.
    struct Case {
        const char *expression;
        std::vector<int> rows;
    } cases[] = {
        {"price > 10", {1, 2, 4}},               // as numbers: "9.5" > "10" as texts
        {"price = 100", {2}},                    // 100.0000 equals 100
        {"price >= 100.0001", {4}},
        {"price < -2.5", {3}},
        {"n != 0", {0, 1, 3, 4}},
        {"n <= -1", {0}},
        {"big > 17000000000000000000", {1}},     // beyond the signed range
        {"at >= 2026-12-16", {0, 1, 4}},         // a date without quotes
        {"at < \"2026-12-16 10:30:05.250\"", {1, 2, 3}},
        {"at = '2026-12-16 10:30:05.250'", {0}},
        {"at > \"2026-11-30T23:59:59\"", {0, 1, 2, 4}}, // the milliseconds count
        {"name = \"xs99\"", {1}},
        {"name < \"XS\"", {2, 3}},               // byte order, the empty text first
        {"name ~ \"xs\"", {0, 1}},               // contains, in any case
        {"name ~ 'S12'", {0}},
        {"NAME ~ \"\"", {0, 1, 2, 3}},           // column names in any case; null passes nothing
        {"name != \"x\"", {0, 1, 2, 3}},         // not even !=
        {"not name = \"x\"", {0, 1, 2, 3, 4}},
        {"price > 10 and n = 1 or n = 7", {1, 3}}, // and binds tighter than or
        {"price > 10 and (n = 1 or n = 7)", {1}},
        {"not (n = 0 or n = 2) and price > 0", {0, 1}},
    };
    for (const Case &c : cases) {
        // Catching inside the loop lets the remaining expressions run after one fails to compile.
        try {
            EXPECT_EQ(matching(c.expression), c.rows) << c.expression;
        } catch (const TFilterError &error) {
            ADD_FAILURE() << c.expression << ": " << error.what();
        }
    }
}

TEST(RowFilter, WrongExpressionsSayWhatAndWhere)
{
    // Positions count characters from zero and point at the offending piece: the operator for a
    // '~' on a number, the opening bracket or quote for an unclosed one. When something is missing
    // at the end, the position is the text's length, as 7 for "price >".
    struct Case {
        const char *expression;
        size_t position;
        const char *message;
    } cases[] = {
        {"", 0, "empty"},
        {"prce > 1", 0, "unknown column 'prce'"},
        {"price 1", 6, "expected = != < <= > >= or ~ after 'price'"},
        {"price >", 7, "expected a number, a date or a quoted text after '>'"},
        {"price > abc", 8, "expected a number"},
        {"n = \"ten\"", 4, "'ten' is not a number, as n (i4) needs"},
        {"at > 2026-13-01", 5, "is not a date"},
        {"n ~ \"1\"", 2, "'~' looks into texts; n (i4) is not a text column"},
        {"(n = 1 or n = 2", 0, "'(' has no matching ')'"},
        {"n = 1)", 5, "unexpected ')'"},
        {"n = 1 and", 9, "a condition is missing at the end"},
        {"name = \"open", 7, "no closing quote"},
        {"n ! 1", 2, "'!' needs '='"},
        {"n = 1 # 2", 6, "unexpected '#'"},
        // Signs from other languages get what this one writes instead.
        {"n == 1", 2, "'==' is written '='"},
        {"n = 1 && n = 2", 6, "'&&' is written 'and'"},
        {"n = 1 || n = 2", 6, "'||' is written 'or'"},
    };
    for (const Case &c : cases) {
        try {
            TRowFilter::Compile(c.expression, fields(), kDataSize);
            ADD_FAILURE() << c.expression << " compiled";
        } catch (const TFilterError &error) {
            EXPECT_EQ(error.Position, c.position) << c.expression;
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.expression;
        }
    }
}

TEST(RowFilter, AFieldOutsideTheRowNeverMatches)
{
    std::vector<TFieldExtractor> broken = fields();
    // Row 2's flag bytes, which start at this offset, are all zero, so a filter that read past the
    // data would see n = 0 and fail the plain "n = 0" check below.
    broken[3].Offset = kDataSize; // n beyond the data
    const TRowFilter filter = TRowFilter::Compile("n = 0 or not n = 0", broken, kDataSize);
    EXPECT_TRUE(filter.Matches(rows()[2].block.data())) << "only through the not";
    EXPECT_FALSE(TRowFilter::Compile("n = 0", broken, kDataSize).Matches(rows()[2].block.data()));
}

TEST(ColumnCompletion, CompletesTheNameBeforeTheCursor)
{
    // The start is where the typed word begins, and equals the cursor when there is nothing to
    // complete. An empty word offers no columns rather than all of them, and several matches come
    // in column order, as name before n for "N".
    struct Case {
        const char *text;
        size_t cursor;
        size_t start;
        std::vector<std::string> names;
    } cases[] = {
        {"pr", 2, 0, {"price"}},
        {"price > 1 and N", 15, 14, {"name", "n"}},
        {"(b", 2, 1, {"big"}},
        {"name ~ \"pr", 10, 10, {}},   // inside a text
        {"n > 12", 6, 6, {}},          // a number
        {"price > 1 and ", 14, 14, {}},
        {"pr > 1", 2, 0, {"price"}},   // the cursor in the middle
    };
    for (const Case &c : cases) {
        const TWordAtCursor word = WordBefore(c.text, c.cursor);
        EXPECT_EQ(word.Start, c.start) << c.text;
        EXPECT_EQ(ColumnsStartingWith(fields(), word.Prefix), c.names) << c.text;
    }
}
