// Text forms of field values and decimal values through the public header.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "morva.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the value's bytes in the host's own order, so these cases expect mv_getstr to read
// numbers in that order too. T must be trivially copyable for the memcpy to be valid.
template <typename T>
Bytes bytesOf(T value)
{
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Lays out ten bytes: the year at 0 and 1, one byte for month to second at 2 to 6, the
// milliseconds at 8 and 9. Nothing is range-checked, so a case can pass month 0 or hour 255.
Bytes timeValue(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                uint16_t millisecond)
{
    Bytes bytes(10, 0xEE); // byte 7 carries nothing and must not show
    std::memcpy(bytes.data(), &year, 2);
    bytes[2] = month;
    bytes[3] = day;
    bytes[4] = hour;
    bytes[5] = minute;
    bytes[6] = second;
    std::memcpy(bytes.data() + 8, &millisecond, 2);
    return bytes;
}

// The zero fill supplies the terminator, so fieldBytes must exceed the text's length for a
// terminated field. It must never be less than that length, or the memcpy runs past the vector. A
// "c5" field takes six bytes, one more than its number.
Bytes textValue(const char *text, size_t fieldBytes)
{
    Bytes bytes(fieldBytes, 0);
    std::memcpy(bytes.data(), text, std::strlen(text));
    return bytes;
}

struct TextCase {
    const char *type;
    Bytes value;
    const char *text;
};

// The value's text fills an ample buffer, and the size counts its end.
void expectText(const TextCase &c)
{
    char buffer[64];
    // The size goes both ways: the buffer's capacity going in, the bytes the text needs,
    // terminator included, coming out. It must be set again before another call.
    uint32_t size = sizeof buffer;
    EXPECT_EQ(mv_getstr(c.type, c.value.data(), buffer, &size), MV_ERR_OK) << c.type;
    EXPECT_STREQ(buffer, c.text) << c.type;
    EXPECT_EQ(size, std::strlen(c.text) + 1) << c.type;
}

TEST(GetStr, FormsEveryTypeWithATextForm)
{
    // The integers sit at the ends of their ranges, where a wrong width or sign would show. The
    // last time shows that the field widths are minimums: 7 milliseconds become "007", while 65535
    // keeps its five digits. A bare "c" has no length, so its text ends at the zero byte.
    const TextCase cases[] = {
        {"u1", {0xFF}, "255"},
        {"i1", {0xFF}, "-1"},
        {"i2", bytesOf<int16_t>(-32768), "-32768"},
        {"u2", bytesOf<uint16_t>(65535), "65535"},
        {"i4", bytesOf<int32_t>(-2147483647 - 1), "-2147483648"},
        {"u4", bytesOf<uint32_t>(0xFFFFFFFFu), "4294967295"},
        {"i8", bytesOf<int64_t>(-1), "-1"},
        {"i8", bytesOf<int64_t>(INT64_MIN), "-9223372036854775808"},
        {"u8", bytesOf<uint64_t>(UINT64_MAX), "18446744073709551615"},
        {"f", bytesOf<double>(-2.5), "-2.500000"},
        {"f", bytesOf<double>(1e20), "100000000000000000000.000000"},
        {"c5", textValue("abc", 6), "abc"},
        {"c20", textValue("", 21), ""},
        {"c", textValue("no size", 8), "no size"},
        {"t", timeValue(2012, 8, 27, 12, 55, 6, 7), "2012/08/27 12:55:06.007"},
        {"t", timeValue(0, 0, 0, 0, 0, 0, 0), "0000/00/00 00:00:00.000"},
        {"t", timeValue(65535, 255, 255, 255, 255, 255, 65535), "65535/255/255 255:255:255.65535"},
    };
    for (const auto &c : cases)
        expectText(c);
}

TEST(GetStr, ATextFieldWithoutTerminatorStopsAtTheFieldsEnd)
{
    // "c3" is four bytes; the bytes after them belong to the next field.
    const char record[] = "abcdEFGH";
    char buffer[16];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(mv_getstr("c3", record, buffer, &size), MV_ERR_OK);
    // The literal has its own terminator after "H", so a read not bounded by the type would give
    // "abcdEFGH" here instead of running wild.
    EXPECT_STREQ(buffer, "abcd");
}

TEST(GetStr, RejectsTypesWithoutATextFormAndLeavesEverythingAlone)
{
    // Several are near misses of accepted types: "i" lacks its width, "i3" and "u16" have widths
    // that are not taken (the number counts bytes, so 16 bits is "u2"), and "f8" and "ff" add to a
    // bare "f".
    const char *types[] = {"b16", "a", "z10", "i3", "u16", "i", "f8", "ff", "", "x"};
    uint8_t value[32] = {};
    for (const char *type : types) {
        char buffer[8] = "keep";
        uint32_t size = sizeof buffer;
        EXPECT_EQ(mv_getstr(type, value, buffer, &size), MV_ERR_UNSUPPORTED) << type;
        EXPECT_EQ(size, sizeof buffer) << type;
        EXPECT_STREQ(buffer, "keep") << type;
    }
}

TEST(GetStr, RejectsNullArguments)
{
    uint8_t value[8] = {};
    char buffer[8];
    uint32_t size = sizeof buffer;
    // One argument is null at a time, so each check is proved by itself. A null text buffer is not
    // among them, because that is how a caller asks for the size.
    EXPECT_EQ(mv_getstr(nullptr, value, buffer, &size), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_getstr("i4", nullptr, buffer, &size), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_getstr("i4", value, buffer, nullptr), MV_ERR_INVALIDARGUMENT);
}

TEST(GetStr, ReportsTheNeededSizeWhenTheBufferIsTooSmall)
{
    struct SizeCase {
        const char *type;
        Bytes value;
        bool nullBuffer;
        uint32_t capacity;
        uint32_t result;
        uint32_t sizeAfter;
        const char *contents; // what the buffer holds afterwards
    };
    // 12345 needs five digits and a terminator, so 6. With capacity 4 the text is cut to "123" and
    // still terminated; with capacity 0 not even a terminator is written. A null buffer counts as
    // too small whatever capacity is claimed, even 100.
    const SizeCase cases[] = {
        {"u2", bytesOf<uint16_t>(12345), false, 4, MV_ERR_BUFFERTOOSMALL, 6, "123"},
        {"u2", bytesOf<uint16_t>(12345), false, 5, MV_ERR_BUFFERTOOSMALL, 6, "1234"},
        {"u2", bytesOf<uint16_t>(12345), false, 6, MV_ERR_OK, 6, "12345"},
        {"u2", bytesOf<uint16_t>(12345), true, 100, MV_ERR_BUFFERTOOSMALL, 6, nullptr},
        {"c4", textValue("", 5), true, 100, MV_ERR_BUFFERTOOSMALL, 1, nullptr},
        {"c4", textValue("", 5), false, 1, MV_ERR_OK, 1, ""},
        {"i4", bytesOf<int32_t>(-7), false, 0, MV_ERR_BUFFERTOOSMALL, 3, "untouched"},
    };
    for (const auto &c : cases) {
        char buffer[16] = "untouched";
        uint32_t size = c.capacity;
        EXPECT_EQ(mv_getstr(c.type, c.value.data(), c.nullBuffer ? nullptr : buffer, &size), c.result) << c.type;
        EXPECT_EQ(size, c.sizeAfter) << c.type;
        // Null contents mark the cases that passed no buffer, where there is no text to compare.
        if (c.contents) {
            EXPECT_STREQ(buffer, c.contents) << c.type << " capacity " << c.capacity;
        }
    }
}

TEST(GetStr, DecimalsTakeThePlatformsText)
{
    // A decimal starts with its scale, then its precision, the reverse of the type text: "d5.2"
    // begins 2, 5. Each later byte holds two decimal digits as a number from 0 to 99, and the top
    // bit of the first one is the sign, so 0x81, 23, 45 reads as -1, 23, 45.
    const TextCase cases[] = {
        {"d5.2", {2, 5, 0x81, 23, 45}, "-123.45"},
        {"s3.1", {1, 3, 12, 30}, "12.3"},
        {"d16.5", {5, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "0.00000"},
    };
    for (const auto &c : cases)
        expectText(c);
}

TEST(GetStr, ADecimalThatCannotFitIsNotFormatted)
{
    // d16.5: the platform's text needs at most p + 2 characters.
    Bytes value = {5, 16, 0, 0, 0, 0, 0, 1, 23, 45, 60, 0};
    char buffer[32];
    // Unlike an integer, a decimal is not cut to fit, so the fill must survive. The value is
    // 1.23456, whose seven characters would fit in 18 bytes; the refusal follows from the
    // precision of 16, not from the actual text.
    std::memset(buffer, '#', sizeof buffer);
    uint32_t size = 18; // p + 2: one short
    EXPECT_EQ(mv_getstr("d16.5", value.data(), buffer, &size), MV_ERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(buffer[0], '#');

    // The call above left 20 in size, so it is cleared to make this a plain size query.
    size = 0;
    EXPECT_EQ(mv_getstr("s16.5", value.data(), nullptr, &size), MV_ERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, 20u);
}

TEST(GetStr, ADecimalIsReadNoFurtherThanItsTypeText)
{
    // The value's own type bytes decide how many digit bytes the platform
    // reads; a record from a peer may claim more than its field holds.  Each
    // value lies alone on the heap, so a read past it shows under the
    // sanitizers; a wrong result shows in any build.
    const struct {
        const char *type;
        Bytes value;
        uint32_t result;
    } cases[] = {
        {"d5.2", {2, 5, 0x81, 23, 45}, MV_ERR_OK},
        {"d5.2", {2, 4, 1, 23}, MV_ERR_OK}, // fewer digits than the type: inside the field
        {"d5.2", {2, 38, 1, 23, 45}, MV_ERR_INVALIDARGUMENT}, // 19 digit bytes claimed, 3 there
        {"d5.2", {9, 9, 1, 23, 45}, MV_ERR_INVALIDARGUMENT},  // 5 claimed, 3 there
        {"s3.1", {1, 200, 12, 30}, MV_ERR_INVALIDARGUMENT},
    };
    for (const auto &c : cases) {
        auto value = std::make_unique<uint8_t[]>(c.value.size());
        std::memcpy(value.get(), c.value.data(), c.value.size());
        // Room for even the 200 digits one case claims, so a refusal comes from the field check
        // and not from a short buffer.
        char buffer[300];
        uint32_t size = sizeof buffer;
        EXPECT_EQ(mv_getstr(c.type, value.get(), buffer, &size), c.result) << c.type << " p=" << int(c.value[1]);
        size = 0;
        uint32_t sizeOnly = mv_getstr(c.type, value.get(), nullptr, &size);
        // The size query must check the value as well: a good one reports a small buffer, while a
        // bad one keeps its own error instead of yielding a size.
        EXPECT_EQ(sizeOnly, c.result == MV_ERR_OK ? MV_ERR_BUFFERTOOSMALL : c.result) << c.type;
    }
}

// The number is the mantissa divided by ten to the scale. Both are ignored when the expected
// result is an error.
struct DecimalCase {
    const char *what;
    Bytes value;
    uint32_t result;
    int64_t mantissa;
    int8_t scale;
};

TEST(BcdGet, ReadsMantissaAndScale)
{
    // Whole digits and fraction digits fill separate bytes: whole ones are padded on the left,
    // fraction ones on the right. So 12.3 is 12, 30 and gives 123 with scale 1, not 1230, and 0.05
    // is the single byte 5. Overflow depends on the value, not on the digit count: 22 digits pass
    // when the leading byte is 0. The negative side reaches one further than the positive, hence
    // the separate limits ending in 7 and 8.
    const DecimalCase cases[] = {
        {"d3.1 12.3", {1, 3, 12, 30}, MV_ERR_OK, 123, 1},
        {"d3.1 -12.3", {1, 3, 12 | 0x80, 30}, MV_ERR_OK, -123, 1},
        {"d5.2 -123.45", {2, 5, 1 | 0x80, 23, 45}, MV_ERR_OK, -12345, 2},
        {"d4.0 1234", {0, 4, 12, 34}, MV_ERR_OK, 1234, 0},
        {"d5.0 12345", {0, 5, 1, 23, 45}, MV_ERR_OK, 12345, 0},
        {"d2.2 0.05", {2, 2, 5}, MV_ERR_OK, 5, 2},
        {"d1.1 -0.7", {1, 1, 70 | 0x80}, MV_ERR_OK, -7, 1},
        {"d0.0 without digit bytes", {0, 0}, MV_ERR_OK, 0, 0},
        {"negative zero", {2, 4, 0x80, 0}, MV_ERR_OK, 0, 2},
        {"eleven digit bytes, the first 0", {0, 22, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, MV_ERR_OK,
         1000000000000000001LL, 0},
        {"eleven digit bytes, the first 5", {0, 22, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, MV_ERR_OVERFLOW, 0, 0},
        {"19 digits: the largest signed 64-bit number",
         {0, 19, 9, 22, 33, 72, 3, 68, 54, 77, 58, 7}, MV_ERR_OK, INT64_MAX, 0},
        {"19 digits: the smallest signed 64-bit number",
         {0, 19, 9 | 0x80, 22, 33, 72, 3, 68, 54, 77, 58, 8}, MV_ERR_OK, INT64_MIN, 0},
        {"19 digits: one past the largest", {0, 19, 9, 22, 33, 72, 3, 68, 54, 77, 58, 8}, MV_ERR_OVERFLOW, 0, 0},
        {"19 digits: one past the smallest",
         {0, 19, 9 | 0x80, 22, 33, 72, 3, 68, 54, 77, 58, 9}, MV_ERR_OVERFLOW, 0, 0},
        {"20 digits beyond 64 bits", {0, 20, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}, MV_ERR_OVERFLOW, 0, 0},
        {"20 digits, small value", {4, 20, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, MV_ERR_OK, 100, 4},
    };
    for (const auto &c : cases) {
        // No case expects 77, so it shows whether the outputs were written: a failed call must
        // leave both as they were.
        int64_t mantissa = 77;
        int8_t scale = 77;
        EXPECT_EQ(mv_bcd_get(c.value.data(), &mantissa, &scale), c.result) << c.what;
        bool ok = c.result == MV_ERR_OK;
        EXPECT_EQ(mantissa, ok ? c.mantissa : 77) << c.what;
        EXPECT_EQ(scale, ok ? c.scale : 77) << c.what;
    }
}

TEST(BcdGet, RejectsNullArguments)
{
    // A well-formed 12.3, so the null argument is the one reason left for each refusal.
    uint8_t value[4] = {1, 3, 12, 30};
    int64_t mantissa = 0;
    int8_t scale = 0;
    EXPECT_EQ(mv_bcd_get(nullptr, &mantissa, &scale), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_bcd_get(value, nullptr, &scale), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_bcd_get(value, &mantissa, nullptr), MV_ERR_INVALIDARGUMENT);
}

} // namespace
