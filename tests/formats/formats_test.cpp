// Message body formats: record layout, binary compose and parse, and the
// parser's bounds on bodies that peers send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "messaging/composed_record.h"
#include "messaging/raw_format_composer.h"
#include "messaging/w6bin_format_composer.h"
#include "messaging/w6bin_format_parser.h"
#include "scheme/hand_scheme.h"

namespace {

using morva::trailerOf;
using testing_scheme::HandScheme;
using Bytes = std::vector<unsigned char>;

// Frees a record through the composer that made it.
struct RecordDeleter {
    // Not owned. The composer has to outlive the record, so the tests declare it first: locals are
    // destroyed in reverse order, and the record is freed while its composer still exists.
    morva::IMQFormatComposer *composer;
    void operator()(mv_msg_data_t *record) const { composer->free(record); }
};
using Record = std::unique_ptr<mv_msg_data_t, RecordDeleter>;

// Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. When
// alloc fails and leaves the pointer null, the returned Record is empty and its deleter is not
// run.
Record allocate(morva::IMQFormatComposer &composer, size_t size)
{
    mv_msg_data_t *record = nullptr;
    EXPECT_EQ(composer.alloc(size, &record), MV_ERR_OK);
    return Record(record, RecordDeleter{&composer});
}

// Copies the body out, so the result stays comparable after a later compose has rewritten or moved
// the record's own body. A null body of length 0 gives an empty vector.
Bytes bodyOf(mv_msg_data_t *record)
{
    const auto &trailer = trailerOf(record);
    const auto *body = static_cast<const unsigned char *>(trailer.body);
    return Bytes(body, body + trailer.bodyLength);
}

// Fields are packed without padding, so an offset may be unaligned for T, such as a u2 at offset
// 1; memcpy handles that where a cast pointer would not. The value lands in the byte order of the
// host.
template <typename T>
void put(mv_msg_data_t *record, uint32_t offset, T value)
{
    std::memcpy(static_cast<unsigned char *>(record->data) + offset, &value, sizeof value);
}

void putBytes(mv_msg_data_t *record, uint32_t offset, const Bytes &bytes)
{
    std::memcpy(static_cast<unsigned char *>(record->data) + offset, bytes.data(), bytes.size());
}

Bytes dataOf(mv_msg_data_t *record, uint32_t offset, uint32_t count)
{
    const auto *data = static_cast<const unsigned char *>(record->data) + offset;
    return Bytes(data, data + count);
}

// The year is stored low byte first, 0x07DC = 2012, and so are the milliseconds in the last two
// bytes. The 0xAA in the unused byte is a marker: the wire form has nine bytes and skips it, so a
// plain copy of all ten would fail the comparisons.
const Bytes kTime = {0xDC, 0x07, 8, 27, 12, 55, 6, 0xAA, 7, 0}; // 2012-08-27 12:55:06.007, byte 7 unused

TEST(RecordLayout, BlocksOfBothComposers)
{
    struct LayoutCase {
        size_t size;
        size_t dataArea;
        uint32_t reservedBody; // binary composer only
    };
    // The data area is the size rounded up to a multiple of 4, and the reserved body is one and a
    // half times the size rounded up the same way. Size 10 gives 12 and 15 -> 16; size 13 gives 16
    // and 19.5 -> 20. The body is worked out from the size itself: from the data area of 12, size
    // 10 would give 18 -> 20.
    const LayoutCase cases[] = {{0, 0, 0}, {1, 4, 4}, {10, 12, 16}, {12, 12, 20}, {13, 16, 20}, {1000, 1000, 1500}};
    for (const auto &c : cases) {
        morva::RawFormatComposer raw;
        morva::W6BinFormatComposer binary;
        Record rawRecord = allocate(raw, c.size);
        Record binaryRecord = allocate(binary, c.size);
        for (mv_msg_data_t *record : {rawRecord.get(), binaryRecord.get()}) {
            EXPECT_EQ(record->data_size, c.size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(record->data) % alignof(std::max_align_t), 0u);
            EXPECT_EQ(record->type, 0u);
            EXPECT_EQ(record->msg_index, 0u);
            EXPECT_EQ(trailerOf(record).platformMessage, nullptr);
            EXPECT_EQ(trailerOf(record).extraBuffer, nullptr);
            // Compares the whole data area and not just data_size bytes, so the padding after the
            // data has to be zero as well.
            EXPECT_EQ(dataOf(record, 0, static_cast<uint32_t>(c.dataArea)), Bytes(c.dataArea, 0));
        }
        EXPECT_EQ(trailerOf(rawRecord.get()).body, nullptr);
        EXPECT_EQ(trailerOf(rawRecord.get()).bodyLength, 0u);
        const auto &trailer = trailerOf(binaryRecord.get());
        EXPECT_EQ(trailer.bodyLength, c.reservedBody) << "size " << c.size;
        // A record of size 0 reserves no body, so there is no address or content to compare.
        // Otherwise the body begins exactly where the rounded data area ends.
        if (c.reservedBody) {
            EXPECT_EQ(static_cast<unsigned char *>(trailer.body) - static_cast<unsigned char *>(binaryRecord->data),
                      static_cast<ptrdiff_t>(c.dataArea));
            EXPECT_EQ(bodyOf(binaryRecord.get()), Bytes(c.reservedBody, 0));
        }
    }
}

TEST(RecordLayout, NullArguments)
{
    morva::RawFormatComposer raw;
    morva::W6BinFormatComposer binary;
    for (morva::IMQFormatComposer *composer : {static_cast<morva::IMQFormatComposer *>(&raw),
                                               static_cast<morva::IMQFormatComposer *>(&binary)}) {
        EXPECT_EQ(composer->alloc(4, nullptr), MV_ERR_INVALIDARGUMENT);
        EXPECT_EQ(composer->free(nullptr), MV_ERR_INVALIDARGUMENT);
    }
    // The message is valid, so in the next two calls the null record is the one thing wrong; the
    // last call turns this round, with a real record and no message.
    HandScheme scheme;
    scheme.message("m").field("a", "i4", 4);
    EXPECT_EQ(raw.compose(nullptr, scheme.lastMessage()), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(binary.compose(nullptr, scheme.lastMessage()), MV_ERR_INVALIDARGUMENT);
    Record record = allocate(binary, 4);
    EXPECT_EQ(binary.compose(record.get(), nullptr), MV_ERR_INVALIDARGUMENT);
}

TEST(BinaryFormat, ComposesFieldsPackedInDescriptorOrder)
{
    HandScheme scheme;
    scheme.message("m").field("n", "u4", 4).field("text", "c8", 9).field("at", "t", 10);
    morva::W6BinFormatComposer composer;
    Record record = allocate(composer, scheme.lastMessage()->size);
    // The fields lie at offsets 0, 4 and 13, the running sum of the sizes 4 and 9, for a record of
    // 23 bytes.
    put<uint32_t>(record.get(), 0, 0x01020304);
    putBytes(record.get(), 4, {'a', 'b', 'c', 0});
    putBytes(record.get(), 13, kTime);

    ASSERT_EQ(composer.compose(record.get(), scheme.lastMessage()), MV_ERR_OK);
    // The text goes as a four-byte length and then its bytes, the terminator counted: "abc" has
    // length 4. That makes 4 + 8 + 9 = 21 bytes, while a record of 23 bytes reserves 36, so no
    // extra buffer is needed.
    const Bytes expected = {4, 3, 2, 1, 4, 0, 0, 0, 'a', 'b', 'c', 0, 0xDC, 0x07, 8, 27, 12, 55, 6, 7, 0};
    EXPECT_EQ(bodyOf(record.get()), expected);
    EXPECT_EQ(trailerOf(record.get()).extraBuffer, nullptr) << "the reserved area was large enough";
}

TEST(BinaryFormat, WireFormOfEachType)
{
    struct WireCase {
        const char *type;
        uint32_t size;
        Bytes value;
        Bytes wire;
    };
    // A decimal starts with its scale and precision; whole and fraction digits are then packed
    // separately, two to a byte. {1, 3, 12, 30} has two whole digits and one fraction digit, so
    // one byte for each part and 4 bytes in all; the 9s behind them are leftovers that must not be
    // sent. An integer width without a wire form, here i3, adds nothing to the body and is still
    // no error.
    const WireCase cases[] = {
        {"i1", 1, {0xFF}, {0xFF}},
        {"u2", 2, {1, 2}, {1, 2}},
        {"i4", 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"u8", 8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"i3", 3, {1, 2, 3}, {}},
        {"c4", 5, {'a', 'b', 0, 'x', 'y'}, {3, 0, 0, 0, 'a', 'b', 0}},
        {"c4", 5, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},
        // A full field without terminator: the field's bytes and no more.
        {"c2", 3, {'a', 'b', 'c'}, {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"b3", 3, {0, 9, 0}, {3, 0, 0, 0, 0, 9, 0}},
        {"d3.1", 4, {1, 3, 12, 30}, {1, 3, 12, 30}},
        // A decimal goes as long as its type word says, not as its field;
        // an unset one as a zero of one digit, never as nothing.
        {"d16.5", 11, {1, 3, 12, 30, 9, 9, 9, 9, 9, 9, 9}, {1, 3, 12, 30}},
        {"d16.5", 11, {5, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {0, 1, 0}},
        {"s5.2", 5, {2, 5, 0x81, 23, 45}, {2, 5, 0x81, 23, 45}},
        {"t", 10, kTime, {0xDC, 0x07, 8, 27, 12, 55, 6, 7, 0}},
    };
    for (const auto &c : cases) {
        // One field at offset 0 makes up the whole message, so the body can be compared with that
        // field's wire form directly.
        HandScheme scheme;
        scheme.message("m").field("v", c.type, c.size);
        morva::W6BinFormatComposer composer;
        Record record = allocate(composer, c.size);
        putBytes(record.get(), 0, c.value);
        ASSERT_EQ(composer.compose(record.get(), scheme.lastMessage()), MV_ERR_OK) << c.type;
        EXPECT_EQ(bodyOf(record.get()), c.wire) << c.type;
    }
}

TEST(BinaryFormat, ParsesWhatItComposes)
{
    HandScheme scheme;
    scheme.message("m")
        .field("a", "i1", 1)
        .field("b", "u2", 2)
        .field("c", "i4", 4)
        .field("d", "i8", 8)
        .field("name", "c10", 11)
        .field("blob", "b4", 4)
        .field("price", "d16.5", 11)
        .field("skip", "u3", 3)
        .field("at", "t", 10)
        .field("tail", "u1", 1);
    const mv_message_desc_t *message = scheme.lastMessage();
    morva::W6BinFormatComposer composer;
    Record source = allocate(composer, message->size);
    // Offsets are the running sum of the field sizes: 0, 1, 3, 7, 15, 26, 30, 41, 44 and 54, for
    // 55 bytes in all. Changing a field's size above shifts the offsets after it, both here and in
    // the expectations below.
    put<int8_t>(source.get(), 0, -3);
    put<uint16_t>(source.get(), 1, 65000);
    put<int32_t>(source.get(), 3, -123456);
    put<int64_t>(source.get(), 7, INT64_MIN);
    putBytes(source.get(), 15, {'o', 'r', 'd', 'e', 'r', 0});
    // The zero inside the blob shows that bytes, unlike text, do not end at a zero.
    putBytes(source.get(), 26, {0xDE, 0xAD, 0, 0xEF});
    putBytes(source.get(), 30, {5, 16, 0x80, 0, 0, 0, 1, 23, 45, 67, 80});
    // An integer of three bytes has no wire form. The source holds 7s and the target gets 9s, so a
    // value that travelled or was cleared would show.
    putBytes(source.get(), 41, {7, 7, 7});
    putBytes(source.get(), 44, kTime);
    put<uint8_t>(source.get(), 54, 0xAB);
    ASSERT_EQ(composer.compose(source.get(), message), MV_ERR_OK);
    Bytes body = bodyOf(source.get());

    Record target = allocate(composer, message->size);
    putBytes(target.get(), 41, {9, 9, 9});
    put<uint8_t>(target.get(), 51, 0x55); // the unused time byte keeps its value
    morva::W6BinFormatParser parser;
    ASSERT_EQ(parser.parse(body.data(), static_cast<uint32_t>(body.size()), target.get(), message), MV_ERR_OK);

    // The target must equal the source except where nothing travels: the three bytes of skip keep
    // their 9s, and byte 51, which is 44 + 7 and so the unused byte of the time, keeps 0x55.
    Bytes expected = dataOf(source.get(), 0, message->size);
    std::fill(expected.begin() + 41, expected.begin() + 44, 9);
    expected[51] = 0x55;
    EXPECT_EQ(dataOf(target.get(), 0, message->size), expected);

    // Bytes after the last field are ignored.
    body.insert(body.end(), {1, 2, 3});
    EXPECT_EQ(parser.parse(body.data(), static_cast<uint32_t>(body.size()), target.get(), message), MV_ERR_OK);
}

TEST(BinaryFormat, ReadsTextsAndBytesWithinTheirFields)
{
    struct ReadCase {
        const char *what;
        const char *type;
        uint32_t size;
        Bytes wire;
        Bytes field; // the field and the guard byte after it
    };
    // In the first case L is 4: 'a' and the zero are stored, the two q's become zeros, and the
    // fifth byte keeps its '#', being beyond L. An announced length of 0 writes nothing, not even
    // a terminator. Where the wire holds more than the field, the surplus is still consumed: in
    // the second case the guard would otherwise receive 'd'.
    const ReadCase cases[] = {
        {"text up to its zero, the rest of L zeroed", "c4", 5, {4, 0, 0, 0, 'a', 0, 'q', 'q'}, {'a', 0, 0, 0, '#', '#'}},
        {"text longer than the field fills it", "c2", 3, {6, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0}, {'a', 'b', 'c', '#'}},
        {"empty text", "c2", 3, {0, 0, 0, 0}, {'#', '#', '#', '#'}},
        {"bytes shorter than the field", "b4", 4, {2, 0, 0, 0, 1, 2}, {1, 2, '#', '#', '#'}},
        {"bytes longer than the field", "b2", 2, {3, 0, 0, 0, 1, 2, 3}, {1, 2, '#'}},
    };
    for (const auto &c : cases) {
        HandScheme scheme;
        scheme.message("m").field("v", c.type, c.size).field("guard", "u1", 1);
        morva::W6BinFormatComposer composer;
        Record record = allocate(composer, c.size + 1);
        // Filling the record with a known byte makes visible which bytes the parser wrote and
        // which it left alone.
        std::memset(record->data, '#', c.size + 1);
        morva::W6BinFormatParser parser;
        Bytes body = c.wire;
        body.push_back('#'); // the guard field's byte
        EXPECT_EQ(parser.parse(body.data(), static_cast<uint32_t>(body.size()), record.get(), scheme.lastMessage()),
                  MV_ERR_OK)
            << c.what;
        EXPECT_EQ(dataOf(record.get(), 0, c.size + 1), c.field) << c.what;
    }
}

TEST(BinaryFormat, DecimalLengthComesFromItsTypeWord)
{
    HandScheme scheme;
    scheme.message("m").field("p", "d16.5", 11).field("n", "u2", 2).field("q", "d3.1", 4);
    // p has scale 5 and precision 0 on the wire: nothing is read for it and
    // n starts at the same byte.
    const Bytes body = {5, 0, 1, 3, 12, 30};
    morva::W6BinFormatComposer composer;
    Record record = allocate(composer, scheme.lastMessage()->size);
    std::memset(record->data, 0xEE, 11);
    morva::W6BinFormatParser parser;
    ASSERT_EQ(parser.parse(body.data(), static_cast<uint32_t>(body.size()), record.get(), scheme.lastMessage()),
              MV_ERR_OK);
    // Not even the scale and precision just looked at are stored, so the field keeps its old
    // content. The six body bytes go to n, {5, 0} at offset 11, and q, {1, 3, 12, 30} at offset
    // 13.
    EXPECT_EQ(dataOf(record.get(), 0, 11), Bytes(11, 0xEE));
    EXPECT_EQ(dataOf(record.get(), 11, 6), (Bytes{5, 0, 1, 3, 12, 30}));

    // A decimal announcing more digits than its field holds fills the field.
    HandScheme narrow;
    narrow.message("m").field("p", "d3.1", 4).field("guard", "u1", 1);
    // Scale 2 and precision 6 mean four whole and two fraction digits, so 2 + 1 digit bytes after
    // the two leading ones. The field of 4 keeps {2, 6, 1, 23}, 45 is consumed and dropped, and
    // 0x2A is left for the guard. The stored precision stays 6, more than the field can hold.
    const Bytes wide = {2, 6, 1, 23, 45, 0x2A};
    Record small = allocate(composer, 5);
    ASSERT_EQ(parser.parse(wide.data(), static_cast<uint32_t>(wide.size()), small.get(), narrow.lastMessage()),
              MV_ERR_OK);
    EXPECT_EQ(dataOf(small.get(), 0, 5), (Bytes{2, 6, 1, 23, 0x2A}));
}

TEST(BinaryFormat, ADecimalAnnouncingMoreDigitsThanItsFieldIsNotComposed)
{
    HandScheme scheme;
    scheme.message("m").field("p", "d3.1", 4);
    morva::W6BinFormatComposer composer;
    Record record = allocate(composer, 4);
    putBytes(record.get(), 0, {1, 9, 12, 30}); // nine digits in a field of two digit bytes
    // Precision 9 with scale 1 means eight whole digits and one fraction digit, so 4 + 1 digit
    // bytes. Sending them would read past the two the field has, so the composer gives an error
    // instead of a shortened number.
    EXPECT_EQ(composer.compose(record.get(), scheme.lastMessage()), MV_ERR_INTERNAL);
}

TEST(BinaryFormat, FloatsHaveNoBinaryFormButPassRaw)
{
    HandScheme scheme;
    scheme.message("m").field("n", "i4", 4).field("x", "f", 8);
    morva::W6BinFormatComposer binary;
    Record record = allocate(binary, 12);
    EXPECT_EQ(binary.compose(record.get(), scheme.lastMessage()), MV_ERR_INTERNAL);
    // Twelve bytes would be enough for both fields, so the error comes from the type of x and not
    // from a short body.
    const Bytes body(12, 1);
    morva::W6BinFormatParser parser;
    EXPECT_EQ(parser.parse(body.data(), 12, record.get(), scheme.lastMessage()), MV_ERR_INTERNAL);
    EXPECT_EQ(dataOf(record.get(), 0, 4), Bytes(4, 1)) << "the field before the failing one keeps what was read";

    // The same message passes in raw form, which shows that the refusal belongs to the binary
    // format and not to the scheme.
    morva::RawFormatComposer raw;
    Record rawRecord = allocate(raw, 12);
    EXPECT_EQ(raw.compose(rawRecord.get(), scheme.lastMessage()), MV_ERR_OK);
}

TEST(BinaryFormat, RejectsEmptyBodiesAndNullArguments)
{
    HandScheme empty;
    empty.message("m");
    morva::W6BinFormatComposer composer;
    Record record = allocate(composer, 4);
    morva::W6BinFormatParser parser;
    const unsigned char byte = 0;
    // The first four calls spoil one argument at a time and the last one spoils none. A message
    // without fields accepts a body of one byte, since bytes after the last field are ignored, but
    // a body of length 0 is refused before the fields matter.
    EXPECT_EQ(parser.parse(&byte, 0, record.get(), empty.lastMessage()), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(parser.parse(nullptr, 1, record.get(), empty.lastMessage()), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(parser.parse(&byte, 1, nullptr, empty.lastMessage()), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(parser.parse(&byte, 1, record.get(), nullptr), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(parser.parse(&byte, 1, record.get(), empty.lastMessage()), MV_ERR_OK);
}

TEST(BinaryFormat, FieldsOutsideTheRecordAreRefused)
{
    // A descriptor that does not belong to the record: its field lies past
    // the record's data.
    HandScheme scheme;
    // The last argument puts the field at offset 8, so it would need bytes 8 to 11 of a record
    // with 4. Those bytes fall inside the body area reserved behind the data, where a stray access
    // would hit allocated memory unnoticed; the refusal has to come from comparing with the
    // record's data size.
    scheme.message("m").field("far", "i4", 4, 8);
    morva::W6BinFormatComposer composer;
    Record record = allocate(composer, 4);
    EXPECT_EQ(composer.compose(record.get(), scheme.lastMessage()), MV_ERR_INTERNAL);
    const Bytes body(4, 1);
    morva::W6BinFormatParser parser;
    EXPECT_EQ(parser.parse(body.data(), 4, record.get(), scheme.lastMessage()), MV_ERR_INTERNAL);
}

TEST(BinaryFormat, AllocatesAnExtraBufferOnceWhenTheReservedAreaIsTooSmall)
{
    // Data of 2 bytes reserve 4 body bytes; a text field needs 4 + 2.
    HandScheme scheme;
    scheme.message("m").field("s", "c1", 2);
    morva::W6BinFormatComposer composer;
    Record record = allocate(composer, 2);
    putBytes(record.get(), 0, {'z', 0});
    // Kept to show that the body pointer moves: compose points it at the extra buffer once the
    // reserved area does not suffice.
    void *reserved = trailerOf(record.get()).body;
    ASSERT_EQ(composer.compose(record.get(), scheme.lastMessage()), MV_ERR_OK);
    void *extra = trailerOf(record.get()).extraBuffer;
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(trailerOf(record.get()).body, extra);
    EXPECT_NE(extra, reserved);
    EXPECT_EQ(bodyOf(record.get()), (Bytes{2, 0, 0, 0, 'z', 0}));

    // A shorter body later reuses the same buffer.
    putBytes(record.get(), 0, {0, 0});
    // The body now takes 4 + 1 = 5 bytes, still more than the 4 reserved, so the extra buffer is
    // needed again.
    ASSERT_EQ(composer.compose(record.get(), scheme.lastMessage()), MV_ERR_OK);
    EXPECT_EQ(trailerOf(record.get()).extraBuffer, extra);
    EXPECT_EQ(bodyOf(record.get()), (Bytes{1, 0, 0, 0, 0}));
    // Back to six bytes after a body of five: the buffer still fits only if its capacity is
    // remembered apart from the length of the last body.
    putBytes(record.get(), 0, {'y', 0});
    ASSERT_EQ(composer.compose(record.get(), scheme.lastMessage()), MV_ERR_OK);
    EXPECT_EQ(trailerOf(record.get()).extraBuffer, extra);
    EXPECT_EQ(bodyOf(record.get()), (Bytes{2, 0, 0, 0, 'y', 0}));
}

// Each body is copied into a block of exactly its length, so that a read
// past its end is caught by the address sanitizer.
uint32_t parseExact(const Bytes &body, mv_msg_data_t *record, const mv_message_desc_t *message)
{
    auto exact = std::make_unique<unsigned char[]>(body.size() ? body.size() : 1);
    std::memcpy(exact.get(), body.data(), body.size());
    morva::W6BinFormatParser parser;
    return parser.parse(exact.get(), static_cast<uint32_t>(body.size()), record, message);
}

TEST(BinaryFormat, ABodyEndingInsideAFieldFailsAtEveryCut)
{
    HandScheme scheme;
    scheme.message("m")
        .field("n", "u4", 4)
        .field("text", "c8", 9)
        .field("blob", "b2", 2)
        .field("price", "d5.2", 5)
        .field("at", "t", 10);
    morva::W6BinFormatComposer composer;
    Record record = allocate(composer, scheme.lastMessage()->size);
    putBytes(record.get(), 4, {'a', 'b', 'c', 0});
    putBytes(record.get(), 15, {2, 5, 1, 23, 45});
    ASSERT_EQ(composer.compose(record.get(), scheme.lastMessage()), MV_ERR_OK);
    // The body has 4 + 8 + 6 + 5 + 9 = 32 bytes: the number, the text and the blob each with a
    // four-byte length, the decimal and the time.
    const Bytes full = bodyOf(record.get());

    Record target = allocate(composer, scheme.lastMessage()->size);
    // Starts at 1 because an empty body is answered with MV_ERR_INVALIDARGUMENT instead. Some cuts
    // fall between two fields, such as 4, right after n: a missing field is an error too and gets
    // no default.
    for (size_t cut = 1; cut < full.size(); ++cut)
        EXPECT_EQ(parseExact(Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(cut)), target.get(),
                             scheme.lastMessage()),
                  MV_ERR_INTERNAL)
            << "body cut to " << cut << " bytes";
    EXPECT_EQ(parseExact(full, target.get(), scheme.lastMessage()), MV_ERR_OK);
}

TEST(BinaryFormat, NeverReadsOutsideRandomBodiesAndComposesWhatItParsed)
{
    // Random descriptors over every wire form and random bodies whose
    // lengths announce anything: the parser must answer without touching a
    // byte outside the body or the record.  What it accepts, composed,
    // parsed again and composed again, gives the same body: what a client
    // posts is what its peer reads.
    const char *types[] = {"i1", "u2", "i4", "u8", "i7", "c1", "c30", "b3", "b0", "d16.5", "s3.1", "t"};
    // Paired with types by index, so both arrays have to change together. Text takes one byte more
    // than its type says, for the terminator: c30 has 31.
    const uint32_t sizes[] = {1, 2, 4, 8, 7, 2, 31, 3, 0, 11, 4, 10};
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    morva::W6BinFormatComposer composer;
    int roundTrips = 0;
    for (int round = 0; round < 3000; ++round) {
        HandScheme scheme;
        scheme.message("m");
        int fields = 1 + static_cast<int>(random() % 6);
        std::string layout;
        for (int f = 0; f < fields; ++f) {
            size_t pick = random() % std::size(types);
            scheme.field("f", types[pick], sizes[pick]);
            layout += std::string(types[pick]) + " ";
        }
        const mv_message_desc_t *message = scheme.lastMessage();
        // From 1 to 40 bytes and never empty: an empty body would be answered with
        // MV_ERR_INVALIDARGUMENT, which the check on result does not accept.
        Bytes body(1 + random() % 40);
        // About one byte in four is drawn from 0 to 7, which makes small lengths and precisions,
        // the ones a short body can satisfy, more frequent than plain random bytes would.
        for (auto &byte : body)
            byte = static_cast<unsigned char>(random() % 4 == 0 ? random() % 8 : random());
        Record record = allocate(composer, message->size);
        std::memset(record->data, 0xA5, message->size);
        uint32_t result = parseExact(body, record.get(), message);
        ASSERT_TRUE(result == MV_ERR_OK || result == MV_ERR_INTERNAL) << result;
        if (result != MV_ERR_OK)
            continue;
        // The one record the composer refuses: a decimal that announces more
        // digits than its field kept.
        uint32_t composed = composer.compose(record.get(), message);
        // A precision of 0 on the wire leaves a decimal field untouched, so the 0xA5 fill is then
        // read as a precision of 165 and refused.
        ASSERT_TRUE(composed == MV_ERR_OK || composed == MV_ERR_INTERNAL) << layout;
        // A body of length 0 could not make the round trip, since the parser refuses empty input.
        if (composed != MV_ERR_OK || trailerOf(record.get()).bodyLength == 0)
            continue; // refused, or only fields without a wire form: no body
        ++roundTrips;
        // The reference is the first composed body and not the random one, which may hold ignored
        // trailing bytes or texts longer than their fields and so need not come back unchanged.
        const Bytes composedBody = bodyOf(record.get());
        Record again = allocate(composer, message->size);
        std::memset(again->data, 0xA5, message->size);
        ASSERT_EQ(parseExact(composedBody, again.get(), message), MV_ERR_OK) << layout;
        ASSERT_EQ(composer.compose(again.get(), message), MV_ERR_OK) << layout;
        ASSERT_EQ(bodyOf(again.get()), composedBody) << layout;
    }
    EXPECT_GT(roundTrips, 200); // the round trip ran on a fair share of the bodies
}

} // namespace
