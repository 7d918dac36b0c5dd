// Message dumps through the public header, with hand-built descriptors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "morva.h"
#include "scheme/hand_scheme.h"
#include "testing.h"

namespace {

using testing_scheme::HandScheme;

// Formats messages with mv_msg_dump and compares the text exactly, trailing blanks and tabs
// included. The helper here calls it twice: without a buffer, which must fail and report the size
// with the terminator, then with exactly that size. The '#' filling makes a short write or an
// early terminator visible. Most tests build a record with dataRecord, describe its fields with a
// HandScheme and dump the two together; those interested only in the body cut the text at its
// first line break. Tests of failures and short buffers call mv_msg_dump directly.
std::string dump(const void *msg, const mv_scheme_desc_t *scheme = nullptr)
{
    uint32_t size = 0;
    EXPECT_EQ(mv_msg_dump(static_cast<const mv_msg_t *>(msg), scheme, nullptr, &size), MV_ERR_BUFFERTOOSMALL);
    std::string text(size, '#');
    uint32_t exact = size;
    EXPECT_EQ(mv_msg_dump(static_cast<const mv_msg_t *>(msg), scheme, text.data(), &exact), MV_ERR_OK);
    EXPECT_EQ(exact, size);
    EXPECT_EQ(text.back(), '\0');
    text.pop_back();
    EXPECT_EQ(text.size(), std::strlen(text.c_str())) << "terminator inside the text";
    return text;
}

// Keeps the caller's pointer without copying, so the data must outlive the dump. The index picks
// the message of the scheme; the fixed name "orders" only appears in the head line.
mv_msg_data_t dataRecord(void *data, size_t size, size_t index = 0)
{
    mv_msg_data_t msg{};
    msg.type = MV_MSG_DATA;
    msg.data = data;
    msg.data_size = size;
    msg.msg_index = index;
    msg.msg_id = 0x10;
    msg.msg_name = "orders";
    msg.user_id = 7;
    msg.addr = "svc.a";
    return msg;
}

TEST(MsgDump, HeadLinesByType)
{
    struct HeadCase {
        uint32_t type;
        const char *text;
    };
    // The four named types show no size, while a type without a name gets its number and a size.
    const HeadCase cases[] = {
        {MV_MSG_OPEN, "OPEN(0x100)"},
        {MV_MSG_CLOSE, "CLOSE(0x101)"},
        {MV_MSG_TN_BEGIN, "TN BEGIN(0x200)"},
        {MV_MSG_TN_COMMIT, "TN COMMIT(0x210)"},
        {MV_MSG_REPL_ONLINE, "--unknown--(0x1112) [size=0] "},
    };
    for (const auto &c : cases) {
        mv_msg_t msg{c.type, 0, nullptr};
        EXPECT_EQ(dump(&msg), c.text);
    }

    mv_msg_data_t data = dataRecord(nullptr, 0, 3);
    EXPECT_EQ(dump(&data), "DATA(0x110) [size=0, id=0x10, index=3, name='orders', userid=7, addr='svc.a'] ");
    // Absent texts are printed as '(null)' and must not be read.
    data.msg_name = nullptr;
    data.addr = nullptr;
    // The extremes show the signs used: the index prints unsigned, the user id signed, so all bits
    // set reads as -1.
    data.msg_index = SIZE_MAX;
    data.user_id = 0xFFFFFFFFu;
    EXPECT_EQ(dump(&data),
              "DATA(0x110) [size=0, id=0x10, index=18446744073709551615, name='(null)', userid=-1, addr='(null)'] ");

    // A replication record shows its revision in place of user id and address. Fields not set here
    // stay zero, hence id=0x0.
    mv_msg_repldata_t repl{};
    repl.type = MV_MSG_REPLDATA;
    repl.msg_index = 1;
    repl.msg_name = "deals";
    repl.rev = -5;
    EXPECT_EQ(dump(&repl), "REPLDATA(0x120) [size=0, id=0x0, index=1, name='deals', rev=-5] ");
}

TEST(MsgDump, HexadecimalRows)
{
    struct HexCase {
        std::string bytes;
        const char *body;
    };
    // Rows hold 16 bytes, and the characters follow once another row comes. Control bytes and 0xFF
    // appear as dots, while 0x80 and 0xFE pass unchanged. Inputs with zero bytes give their
    // length, since a plain literal would end at the first zero. The literals are split before
    // "ab" and "ABCD" because a hex escape would swallow those letters as digits.
    const HexCase cases[] = {
        {std::string("\x01\x00\x00\x00", 4), "\ndata [\t\n\t01 00 00 00 ]"},
        {"ABCDEFGHIJKLMNOPQ",
         "\ndata [\t\n\t41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \tABCDEFGHIJKLMNOP\n\t51 ]"},
        // The last row never gets its characters, even when it is full.
        {"ABCDEFGHIJKLMNOP", "\ndata [\t\n\t41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ]"},
        {std::string("\x00\x1F\x20\x7E\xFE\xFF\x0A\x0D\x09" "ab\x80\x41\x42\x43\x44!", 17),
         "\ndata [\t\n\t00 1F 20 7E FE FF 0A 0D 09 61 62 80 41 42 43 44 \t.. ~\xFE....ab\x80" "ABCD\n\t21 ]"},
    };
    for (const auto &c : cases) {
        std::string bytes = c.bytes;
        // A type without a name still has its data shown, as bytes.
        mv_msg_t msg{0x1110, bytes.size(), bytes.data()};
        EXPECT_EQ(dump(&msg), "--unknown--(0x1110) [size=" + std::to_string(bytes.size()) + "] " + c.body);
    }
}

TEST(MsgDump, FieldListingOfADataRecord)
{
    HandScheme scheme;
    scheme.message("first").field("pad", "i4", 4);
    scheme.message("second")
        .field("x", "c4", 5)
        .field("n", "i4", 4)
        .field("big", "u4", 4)
        .field("neg", "i8", 8)
        .field("u", "u1", 1)
        .field("price", "f", 8)
        .field("at", "t", 10);
    // Fields are packed without gaps: x at 0, n at 5, big at 9, neg at 13, u at 21, price at 22
    // and at at 30, ending at 40. Most are unaligned, so they are written with memcpy.
    uint8_t data[64] = {};
    std::memcpy(data, "abc", 3);
    int32_t n = -5;
    uint32_t big = 4294967295u;
    int64_t neg = -1;
    double price = 12.5;
    uint16_t year = 2012, millisecond = 7;
    std::memcpy(data + 5, &n, 4);
    std::memcpy(data + 9, &big, 4);
    std::memcpy(data + 13, &neg, 8);
    data[21] = 200;
    std::memcpy(data + 22, &price, 8);
    std::memcpy(data + 30, &year, 2);
    // Month, day, hour, minute, second and a zero byte; the two-byte year comes before them and
    // the two-byte millisecond after.
    const uint8_t rest[] = {8, 27, 12, 55, 6, 0};
    std::memcpy(data + 32, rest, sizeof rest);
    std::memcpy(data + 38, &millisecond, 2);

    // Index 1 must pick "second"; the one-field message before it would give a different listing.
    // The size is the 40 bytes described, not the 64 of the buffer.
    mv_msg_data_t msg = dataRecord(data, 40, 1);
    EXPECT_EQ(dump(&msg, scheme.get()),
              "DATA(0x110) [size=40, id=0x10, index=1, name='orders', userid=7, addr='svc.a'] "
              "\ndata [\tx : 'abc'\n\tn : -5\n\tbig : 4294967295\n\tneg : -1\n\tu : 200\n"
              "\tprice : 12.500000\n\tat : 2012/08/27 12:55:06.007\n]");
}

TEST(MsgDump, NullIndicatorsOfAReplicatedRecord)
{
    HandScheme scheme;
    scheme.message("t").field("a", "i4", 4).field("b", "i4", 4).field("c", "i4", 4).field("d", "i4", 4);
    int32_t values[4] = {1, 2, 3, 4};
    // Three indicators for four fields: the missing one counts as a value.
    const uint8_t nulls[] = {MV_NULL_NULL, MV_NULL_UNDEFINED, MV_NULL_VALUE};
    mv_msg_repldata_t repl{};
    repl.type = MV_MSG_REPLDATA;
    repl.data = values;
    repl.data_size = sizeof values;
    repl.msg_name = "t";
    repl.rev = 9;
    repl.num_nulls = 3;
    repl.nulls = nulls;
    EXPECT_EQ(dump(&repl, scheme.get()), "REPLDATA(0x120) [size=16, id=0x0, index=0, name='t', rev=9] "
                                         "\ndata [\ta : NULL\n\tb : UNDEFINED\n\tc : 3\n\td : 4\n]");
    // The count stays 3, so the null pointer alone must turn the indicators off and bring the
    // values of a and b back.
    repl.nulls = nullptr;
    EXPECT_EQ(dump(&repl, scheme.get()), "REPLDATA(0x120) [size=16, id=0x0, index=0, name='t', rev=9] "
                                         "\ndata [\ta : 1\n\tb : 2\n\tc : 3\n\td : 4\n]");
}

TEST(MsgDump, FallsBackToBytesWhenTheSchemeDoesNotFit)
{
    HandScheme scheme;
    scheme.message("m").field("a", "i4", 4);
    HandScheme shortTime;
    // A time takes 10 bytes, as in the field listing test, so 4 cannot hold one.
    shortTime.message("m").field("at", "t", 4);
    HandScheme outside;
    outside.message("m").field("a", "i4", 4, 2);
    // With the message declared as 4 bytes, the data is long enough for it, and only a check of
    // the field itself can refuse it.
    outside.lastMessage()->size = 4; // a descriptor whose field passes its end
    uint8_t data[4] = {1, 0, 0, 0};
    const char *fourBytes = "\ndata [\t\n\t01 00 00 00 ]";

    // Each row breaks one condition for listing fields, and all must end in the plain byte form,
    // showing just the bytes that data_size covers.
    struct FallbackCase {
        const char *what;
        uint32_t type;
        size_t index;
        size_t size;
        mv_scheme_desc_t *scheme;
        const char *body;
    };
    const FallbackCase cases[] = {
        {"no scheme", MV_MSG_DATA, 0, 4, nullptr, fourBytes},
        {"index past the messages", MV_MSG_DATA, 1, 4, scheme.get(), fourBytes},
        {"data shorter than the message", MV_MSG_DATA, 0, 3, scheme.get(), "\ndata [\t\n\t01 00 00 ]"},
        {"not a data record", 0x1110, 0, 4, scheme.get(), fourBytes},
        {"time field too small for a time", MV_MSG_DATA, 0, 4, shortTime.get(), fourBytes},
        {"field beyond the data", MV_MSG_DATA, 0, 4, outside.get(), fourBytes},
    };
    for (const auto &c : cases) {
        mv_msg_data_t msg = dataRecord(data, c.size, c.index);
        msg.type = c.type;
        std::string text = dump(&msg, c.scheme);
        // The head differs with type, size and index, so the comparison starts at the first line
        // break, where the body begins.
        EXPECT_EQ(text.substr(text.find('\n')), c.body) << c.what;
    }
}

TEST(MsgDump, PlatformTextsOfDecimalsAndOtherTypes)
{
    HandScheme scheme;
    scheme.message("m").field("price", "d5.2", 5).field("blob", "b3", 3).field("flag", "a", 1).field("big", "d20.0", 12);
    // -123.45, bytes 0A 0B 0C, 'Y', and a 20-digit decimal beyond 64 bits
    uint8_t data[21] = {2, 5, 0x81, 23, 45, 0x0A, 0x0B, 0x0C, 'Y', 0, 20, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    mv_msg_data_t msg = dataRecord(data, sizeof data);
    std::string text = dump(&msg, scheme.get());
    EXPECT_EQ(text.substr(text.find('\n')),
              "\ndata [\tprice : -123.45 (-12345, 2)\n\tblob : 0A0B0C\n\tflag : 59\n"
              "\tbig : 99999999999999999999 (overflow)\n]");
}

TEST(MsgDump, APlatformFormattingFailureFallsBackToBytes)
{
    HandScheme scheme;
    scheme.message("m").field("price", "d3.1", 4);
    uint8_t data[4] = {1, 3, 12, 30};
    mv_msg_data_t msg = dataRecord(data, sizeof data);
    // The failure is set before the sizing call and again before the writing call, as the reset
    // clears it. Both calls must fall back alike, or the size would belong to the field listing
    // and the text to the bytes.
    w6test_fail("W6SysMPrintf", 0, 1);
    uint32_t size = 0;
    EXPECT_EQ(mv_msg_dump(reinterpret_cast<const mv_msg_t *>(&msg), scheme.get(), nullptr, &size),
              MV_ERR_BUFFERTOOSMALL);
    w6test_reset();
    std::string text(size, '\0');
    w6test_fail("W6SysMPrintf", 0, 1);
    ASSERT_EQ(mv_msg_dump(reinterpret_cast<const mv_msg_t *>(&msg), scheme.get(), text.data(), &size), MV_ERR_OK);
    w6test_reset();
    text.pop_back();
    EXPECT_EQ(text.substr(text.find('\n')), "\ndata [\t\n\t01 03 0C 1E ]");

    // A decimal whose own type bytes announce more digits than its field
    // holds is not handed to the platform.
    data[1] = 9;
    // Nine digits need 5 bytes after the two type bytes, 7 in all, and the field has 4. No failure
    // is set now, so the fallback must come from that check.
    text = dump(&msg, scheme.get());
    EXPECT_EQ(text.substr(text.find('\n')), "\ndata [\t\n\t01 09 0C 1E ]");
}

TEST(MsgDump, LongTextValuesAreCut)
{
    HandScheme scheme;
    // 20000 characters and the terminator.
    scheme.message("m").field("long", "c20000", 20001);
    std::vector<char> data(20001, 'x');
    data.back() = '\0';
    mv_msg_data_t msg = dataRecord(data.data(), data.size());
    std::string text = dump(&msg, scheme.get());
    // Skips the 7 characters of the opening, line break included.
    std::string body = text.substr(text.find("\ndata [") + 7);
    // "\tlong : '" and 16374 characters fill a line of 16383.
    EXPECT_EQ(body, "\tlong : '" + std::string(16383 - 9, 'x') + "]");
}

TEST(MsgDump, BufferProtocol)
{
    mv_msg_t msg{MV_MSG_OPEN, 0, nullptr};
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // States less than the real 8 bytes, so a write past the stated size lands on a '#' and not
    // outside the array.
    uint32_t size = 5;
    EXPECT_EQ(mv_msg_dump(&msg, nullptr, buffer, &size), MV_ERR_BUFFERTOOSMALL);
    // "OPEN(0x100)" has 11 characters, plus the terminator. The short buffer still gets what fits,
    // 4 characters and a terminator, and byte 5 stays untouched.
    EXPECT_EQ(size, 12u);
    EXPECT_STREQ(buffer, "OPEN");
    EXPECT_EQ(buffer[5], '#');

    // A missing buffer counts as too small whatever size is stated, so a size query need not set
    // it to 0 first.
    size = 100;
    EXPECT_EQ(mv_msg_dump(&msg, nullptr, nullptr, &size), MV_ERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, 12u);

    // Without a message or a place for the size nothing can be reported, so these are argument
    // errors rather than a short buffer.
    EXPECT_EQ(mv_msg_dump(nullptr, nullptr, buffer, &size), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_msg_dump(&msg, nullptr, buffer, nullptr), MV_ERR_INVALIDARGUMENT);
}

} // namespace
