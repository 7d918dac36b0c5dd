/*
 * Checks the codecs that turn the raw bytes of a field into integers, text, decimals and times and
 * back, steered by a type string such as i4, c5 or d5.2. Write tests fill the target with a known
 * byte first, so that a write past the field shows up, and compare the returned code as well as
 * the bytes. Time values count days, with the time of day as the fraction, and the calendar
 * functions are then tested on their own over a long run of days.
 */
#include "codecs/calendar.h"
#include "codecs/fieldcodecs.h"

#include <morva.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace glintor;

// The bytes are listed lowest first, and just as many as the row needs.
struct ReadIntCase {
    const char *type;
    std::vector<uint8_t> bytes;
    int64_t expected;
};

class ReadIntTest : public ::testing::TestWithParam<ReadIntCase> {};

TEST_P(ReadIntTest, Value)
{
    std::vector<uint8_t> bytes = GetParam().bytes;
    // Filled up with zeros to the widest integer, so a read of up to 8 bytes stays inside the
    // vector.
    bytes.resize(8, 0);
    EXPECT_EQ(ReadInt(GetParam().type, bytes.data()), GetParam().expected) << GetParam().type;
}

// Signed types extend the sign and unsigned ones do not: FF FF is -1 as i2 and 65535 as u2. The
// result is an int64_t, so a u8 with all bits set comes back as -1. A width or letter that is not
// an integer type reads as 0, which the caller cannot tell from a stored 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIntTest,
    ::testing::Values(ReadIntCase{"i2", {0xFF, 0xFF}, -1}, ReadIntCase{"u2", {0xFF, 0xFF}, 65535},
                      ReadIntCase{"I1", {0x80}, -128}, ReadIntCase{"u1", {0x80}, 128},
                      ReadIntCase{"i4", {0, 0, 0, 0x80}, INT32_MIN},
                      ReadIntCase{"u4", {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295LL},
                      ReadIntCase{"i8", {1, 0, 0, 0, 0, 0, 0, 0x80}, INT64_MIN + 1},
                      ReadIntCase{"u8", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
                      ReadIntCase{"i3", {1, 2, 3}, 0}, ReadIntCase{"f8", {1}, 0},
                      ReadIntCase{"ix", {1}, 0}, ReadIntCase{"", {1}, 0}));

struct WriteIntCase {
    const char *type;
    int64_t value;
    uint32_t result;
    std::vector<uint8_t> bytes; // the first bytes after the write (rest stays 0xAA)
};

class WriteIntTest : public ::testing::TestWithParam<WriteIntCase> {};

TEST_P(WriteIntTest, Bytes)
{
    // One byte more than the widest integer, so that a write past 8 bytes can be seen.
    std::array<uint8_t, 9> buffer;
    buffer.fill(0xAA);
    EXPECT_EQ(WriteInt(GetParam().type, buffer.data(), GetParam().value), GetParam().result);
    std::vector<uint8_t> expected = GetParam().bytes;
    expected.resize(buffer.size(), 0xAA);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.end()), expected) << GetParam().type;
}

// A value too large for the field keeps its low bytes and still succeeds: 300 in a u1 leaves 300 -
// 256 = 44. For a refused type the list is empty, so the whole buffer must keep its fill.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteIntTest,
    ::testing::Values(WriteIntCase{"u1", 300, MV_ERR_OK, {44}},
                      WriteIntCase{"i2", -2, MV_ERR_OK, {0xFE, 0xFF}},
                      WriteIntCase{"U4", 0x01020304, MV_ERR_OK, {4, 3, 2, 1}},
                      WriteIntCase{"i8", -1, MV_ERR_OK, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                      WriteIntCase{"i3", 1, MV_ERR_INTERNAL, {}},
                      WriteIntCase{"c4", 1, MV_ERR_INTERNAL, {}},
                      WriteIntCase{"", 1, MV_ERR_INTERNAL, {}}));

TEST(WriteChars, CutsAtTheFieldLengthAndTerminates)
{
    struct Case {
        const char *type;
        const char *text;
        uint32_t result;
        // Built with an explicit length below, since the zero byte would otherwise end the string
        // and go unchecked.
        std::string stored; // up to and with the zero byte
    } cases[] = {
        {"c5", "abcdefg", MV_ERR_OK, std::string("abcde\0", 6)},
        {"C5", "ab", MV_ERR_OK, std::string("ab\0", 3)},
        {"c0", "ab", MV_ERR_OK, std::string("\0", 1)},
        {"i4", "ab", MV_ERR_INTERNAL, ""},
    };
    for (const Case &c : cases) {
        std::array<char, 8> field;
        field.fill('#');
        EXPECT_EQ(WriteChars(c.type, c.text, field.data()), c.result) << c.type;
        EXPECT_EQ(std::string(field.data(), c.stored.size()), c.stored) << c.type;
        // A c5 field takes up to six bytes, five characters and the zero, so index 6 must be
        // untouched. For the refused i4 nothing is stored and index 0 is checked.
        EXPECT_EQ(field[c.stored.size()], '#') << c.type << ": wrote past the text";
    }
}

// The bytes are the digits after the point, the digits in all, and then two digits to a byte. The
// integer part fills its bytes from the right and the fraction from the left: d6.3 holds 1.5 as 3,
// 6, then 0, 1 and 50, 0. A negative value sets 0x80 in the first digit byte.
struct DecimalCase {
    const char *type;
    double value;
    std::vector<uint8_t> bytes;
    double readBack;
};

class WriteDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(WriteDecimalTest, BytesAndReadBack)
{
    std::array<uint8_t, 16> field;
    field.fill(0xAA);
    ASSERT_EQ(WriteDecimal(GetParam().type, field.data(), GetParam().value), MV_ERR_OK);
    const std::vector<uint8_t> &bytes = GetParam().bytes;
    EXPECT_EQ(std::vector<uint8_t>(field.begin(), field.begin() + static_cast<long>(bytes.size())), bytes);
    EXPECT_EQ(field[bytes.size()], 0xAA) << "wrote past the digit bytes";
    if (bytes.size() > 2) {
        // Needs no type string, because the first two bytes already tell how the digits are split.
        const std::optional<double> back = DecimalToFloat(field.data());
        ASSERT_TRUE(back.has_value());
        EXPECT_DOUBLE_EQ(*back, GetParam().readBack);
    }
}

// The last row has 16 - 5 = 11 integer digits, which take six bytes, and five fraction digits,
// which take three; with the two leading bytes that makes 11.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteDecimalTest,
    ::testing::Values(DecimalCase{"d5.2", 123.45, {2, 5, 1, 23, 45}, 123.45},
                      DecimalCase{"d5.2", -0.5, {2, 5, 0x80, 0, 50}, -0.5},
                      DecimalCase{"d6.3", 1.5, {3, 6, 0, 1, 50, 0}, 1.5},
                      DecimalCase{"D3.1", 12.3, {1, 3, 12, 30}, 12.3},
                      DecimalCase{"d4.0", 2.5, {0, 4, 0, 2}, 2.0}, // half to even
                      DecimalCase{"d4.0", 3.5, {0, 4, 0, 4}, 4.0},
                      DecimalCase{"d16.5", -98765.4321,
                                  {5, 16, 0x80, 0, 0, 9, 87, 65, 43, 21, 0}, -98765.4321}));

TEST(WriteDecimal, DropsDigitsThatDoNotFitAndRefusesOtherTypes)
{
    std::array<uint8_t, 6> field{};
    // Two digits fit before the point, so 12345.67 is stored as 45.67 and still reported as a
    // success. Callers have to check the range themselves.
    ASSERT_EQ(WriteDecimal("d4.2", field.data(), 12345.67), MV_ERR_OK);
    EXPECT_EQ((std::array<uint8_t, 5>{2, 4, 45, 67, 0}), (std::array<uint8_t, 5>{field[0], field[1], field[2], field[3], field[4]}));
    std::array<uint8_t, 4> header{9, 9, 9, 9};
    // Without digit counts in the type, the two leading bytes are written as zeros and no digits
    // follow.
    ASSERT_EQ(WriteDecimal("d", header.data(), 1.0), MV_ERR_OK);
    EXPECT_EQ(header, (std::array<uint8_t, 4>{0, 0, 9, 9}));
    EXPECT_EQ(WriteDecimal("i4", header.data(), 1.0), MV_ERR_INTERNAL);
}

// A time record: year, month, day, hour, minute, second, millisecond.
std::array<uint8_t, 10> timeRecord(int y, int mo, int d, int h, int mi, int s, int ms)
{
    // Byte 7 belongs to no part and stays zero, which lets whole records be compared.
    std::array<uint8_t, 10> t{};
    const auto year = static_cast<uint16_t>(y), millis = static_cast<uint16_t>(ms);
    std::memcpy(&t[0], &year, 2);
    t[2] = static_cast<uint8_t>(mo);
    t[3] = static_cast<uint8_t>(d);
    t[4] = static_cast<uint8_t>(h);
    t[5] = static_cast<uint8_t>(mi);
    t[6] = static_cast<uint8_t>(s);
    std::memcpy(&t[8], &millis, 2);
    return t;
}

TEST(TimeToNumber, DigitsReadAsTheTime)
{
    const auto t = timeRecord(2024, 5, 17, 10, 30, 15, 250);
    // The parts stand side by side as decimal digits, four for the year, three for the
    // milliseconds and two for each of the others, so numbers sort as the times do.
    EXPECT_EQ(TimeToNumber(t.data()), 20240517103015250ull);
}

struct DateCase {
    int year, month, day, hour, minute, second, ms;
    double value;
};

class DateTimeTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTimeTest, BothWays)
{
    const DateCase &c = GetParam();
    const auto t = timeRecord(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms);
    // The tolerance of 1e-9 days is about 0.09 ms, well under the one millisecond that a record
    // can tell apart. Before the epoch the fraction still counts forward from midnight: -1.25 is
    // day -1, 29 December, at 06:00.
    EXPECT_NEAR(TimeToDateTime(t.data()), c.value, 1e-9);
    std::array<uint8_t, 10> back{};
    ASSERT_EQ(WriteTime("t", tpDate | tpTime, back.data(), c.value), MV_ERR_OK);
    EXPECT_EQ(back, t);
}

// Values checked against the day count from 30 December 1899.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeTest,
    ::testing::Values(DateCase{1899, 12, 30, 0, 0, 0, 0, 0.0},
                      DateCase{1900, 1, 1, 0, 0, 0, 0, 2.0},
                      DateCase{1900, 3, 1, 0, 0, 0, 0, 61.0},  // 1900 is no leap year
                      DateCase{2000, 2, 29, 12, 0, 0, 0, 36585.5}, // 2000 is one
                      DateCase{2024, 5, 17, 10, 30, 15, 250, 45429.0 + 37815.25 / 86400.0},
                      DateCase{1899, 12, 29, 6, 0, 0, 0, -1.25}, // before the epoch
                      DateCase{1, 1, 1, 0, 0, 0, 0, -693593.0},
                      DateCase{9999, 12, 31, 23, 59, 59, 999, 2958465.0 + 86399.999 / 86400.0}));

TEST(TimeToDateTime, ImpossibleDatesThrow)
{
    // The first record is all zeros: it must throw and not pass for day 0, which is a real date.
    for (const auto &t : {timeRecord(0, 0, 0, 0, 0, 0, 0), timeRecord(2023, 2, 29, 0, 0, 0, 0),
                          timeRecord(2024, 13, 1, 0, 0, 0, 0), timeRecord(2024, 1, 1, 24, 0, 0, 0),
                          timeRecord(2024, 1, 1, 0, 0, 0, 1000)})
        EXPECT_THROW(TimeToDateTime(t.data()), CodecError);
}

TEST(WriteTime, StoresOnlyThePartsAskedFor)
{
    const double value = 45429.75; // 17 May 2024 18:00
    auto t = timeRecord(2001, 2, 3, 4, 5, 6, 7);
    ASSERT_EQ(WriteTime("T", tpDate, t.data(), value), MV_ERR_OK);
    EXPECT_EQ(t, timeRecord(2024, 5, 17, 4, 5, 6, 7));
    t = timeRecord(2001, 2, 3, 4, 5, 6, 7);
    ASSERT_EQ(WriteTime("t", tpTime, t.data(), value), MV_ERR_OK);
    EXPECT_EQ(t, timeRecord(2001, 2, 3, 18, 0, 0, 0));
    // At this point the record holds a mix of old date and new time, so both refused calls below
    // would be seen if they changed a byte.
    const auto untouched = t;
    EXPECT_EQ(WriteTime("t", 0, t.data(), value), MV_ERR_INTERNAL);
    EXPECT_EQ(WriteTime("c10", tpDate, t.data(), value), MV_ERR_INTERNAL);
    EXPECT_EQ(t, untouched);
}

TEST(Calendar, EveryDayOfFourCenturiesRoundTrips)
{
    // 400 years hold every leap-year rule once; each day must follow the
    // previous one with no gap or repeat.
    std::optional<CivilDateTime> previous;
    // Starts before the epoch, so the run passes from negative day numbers through zero to
    // positive ones. Its length is 400 * 365 + 97 leap days = 146097.
    const double start = *EncodeDateTime({1800, 1, 1});
    for (int i = 0; i < 146097; ++i) {
        const std::optional<CivilDateTime> d = DecodeDateTime(start + i);
        ASSERT_TRUE(d.has_value());
        ASSERT_EQ(EncodeDateTime(*d), start + i);
        if (previous) {
            // A day follows the one before if it is the next in the same month, or the first of a
            // new month after the last day of the old. December must lead to January of the next
            // year.
            const bool nextDay = d->day == previous->day + 1 && d->month == previous->month;
            const bool nextMonth = d->day == 1 && previous->day == DaysInMonth(previous->year, previous->month) &&
                                   (d->month == previous->month + 1 || (d->month == 1 && previous->month == 12 &&
                                                                        d->year == previous->year + 1));
            ASSERT_TRUE(nextDay || nextMonth) << d->year << "-" << d->month << "-" << d->day;
        }
        previous = d;
    }
}

TEST(Calendar, RoundingToMidnightMovesToTheNextDay)
{
    // This is less than 0.01 ms short of midnight, so it rounds to 24:00 on 30 December. The carry
    // must reach the date, giving the 31st at hour 0.
    const std::optional<CivilDateTime> d = DecodeDateTime(1.0 - 1e-10);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->day, 31);
    EXPECT_EQ(d->hour, 0);
}
