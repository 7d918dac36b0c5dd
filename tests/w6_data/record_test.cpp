// Record layout and the record behind W6HRECORD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scheme/record.h"
#include "scheme/record_layout.h"
#include "scheme/scheme_text.h"
#include "w6sys.h"

namespace {

// Checks where a table's fields are placed in a record and how the record's buffers reach a
// caller. This helper runs field lines through the real scheme parser, so the layout cases can be
// written as scheme text and compared by offsets, end of data and total size. The record test
// needs no scheme: it sizes a W6Record by hand, fills it and passes its address as the handle.
w6::SchemeTable table(const std::string &fields)
{
    w6::Scheme scheme;
    std::string text = "[dbscheme:S]\ntable=t\n[table:S:t]\n" + fields;
    EXPECT_EQ(w6::schemeFromText(text, "S", scheme), W6ERR_OK) << fields;
    // A parse failure is already reported above; the empty table keeps tables[0] from being read
    // in an empty list.
    return scheme.tables.empty() ? w6::SchemeTable{} : scheme.tables[0];
}

// dataEnd is the first byte after the last field, and size is that end rounded up to a multiple of
// 8: an i4 and a u1 end at 5 and take 8.
struct LayoutCase {
    const char *fields;
    std::vector<uint32_t> offsets;
    uint32_t dataEnd;
    uint32_t size;
};

class RecordLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RecordLayoutTest, OffsetsAndSize)
{
    const LayoutCase &c = GetParam();
    w6::RecordLayout layout = w6::layoutRecord(table(c.fields));
    std::vector<uint32_t> offsets;
    for (const w6::FieldSlot &slot : layout.fields)
        offsets.push_back(slot.offset);
    EXPECT_EQ(offsets, c.offsets) << c.fields;
    EXPECT_EQ(layout.dataEnd, c.dataEnd) << c.fields;
    EXPECT_EQ(layout.size, c.size) << c.fields;
}

// Padding comes from alignment. c2 needs 3 bytes with its zero, so t, aligned to 2, starts at 4
// and ends at 14. In the next case d16.5 takes 11 bytes from 1 to 12, and f moves up to 16.
INSTANTIATE_TEST_SUITE_P(
    Tables, RecordLayoutTest,
    ::testing::Values(LayoutCase{"", {}, 0, 0},
                      LayoutCase{"field=a,i4\nfield=b,i8\n", {0, 8}, 16, 16},
                      LayoutCase{"field=a,i4\nfield=b,u1\n", {0, 4}, 5, 8},
                      LayoutCase{"field=a,c2\nfield=b,t\nfield=c,u2\n", {0, 4, 14}, 16, 16},
                      LayoutCase{"field=a,a\nfield=b,d16.5\nfield=c,f\n", {0, 1, 16}, 24, 24},
                      // the revision of a replicated record is the i8 at byte 8
                      LayoutCase{"field=replID,i8\nfield=replRev,i8\nfield=replAct,i8\nfield=x,c3\n",
                                 {0, 8, 16, 24}, 28, 32}));

TEST(RecordTest, BuffersThroughTheHandle)
{
    W6Record record;
    // 20 data bytes and 3 indicators; the writes below touch the last one of each.
    record.reset(20, 3);
    record.data()[19] = 0x5A;
    record.nulls()[1] = w6::kFieldNull;
    record.nulls()[2] = w6::kFieldUndefined;

    const void *data = nullptr;
    const uint8_t *nulls = nullptr;
    ASSERT_EQ(W6RecordGetBuffers(&record, &data, &nulls), W6ERR_OK);
    EXPECT_EQ(static_cast<const uint8_t *>(data)[19], 0x5A);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 8, 0u) << "data aligned for 8-byte fields";
    ASSERT_NE(nulls, nullptr);
    EXPECT_EQ(nulls[0], w6::kFieldValue);
    EXPECT_EQ(nulls[1], w6::kFieldNull);
    EXPECT_EQ(nulls[2], w6::kFieldUndefined);
    EXPECT_EQ(W6RecordGetBuffers(&record, &data, nullptr), W6ERR_OK) << "the indicators may be skipped";

    // Without nulls the caller gets a null pointer in place of the indicators, so it must test the
    // pointer before indexing.
    record.setHasNulls(false);
    ASSERT_EQ(W6RecordGetBuffers(&record, &data, &nulls), W6ERR_OK);
    EXPECT_EQ(nulls, nullptr);

    // Reused storage comes back cleared.
    record.reset(8, 2);
    EXPECT_EQ(record.data()[0], 0);
    // reset() also undoes setHasNulls(false): the indicators are handed out again, and entry 1,
    // null before, is back to a value.
    ASSERT_EQ(W6RecordGetBuffers(&record, &data, &nulls), W6ERR_OK);
    EXPECT_EQ(nulls[1], w6::kFieldValue);

    EXPECT_EQ(W6RecordGetBuffers(nullptr, &data, &nulls), W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6RecordGetBuffers(&record, nullptr, &nulls), W6ERR_INVALID_ARGUMENT);
}

} // namespace
