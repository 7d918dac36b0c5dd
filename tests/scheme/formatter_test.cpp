// The library's formatter: C99 snprintf results where the C library (in the
// "C" locale) is the reference, and the library's own rules where it is not.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <clocale>
#include <algorithm>
#include <string>
#include <vector>

#include "scheme/formatter.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"

// Formats through the library and checks the returned length against the text actually stored.
// That check holds only for results that fit the buffer and contain no zero byte, so longer texts
// are tested directly on morva::format. A failed check still returns the buffer, because EXPECT
// does not leave the function.
template <typename... Args>
std::string viaFormatter(const char *fmt, Args... args)
{
    char buffer[4096];
    int length = morva::format(buffer, sizeof buffer, fmt, args...);
    EXPECT_GE(length, 0) << fmt;
    EXPECT_EQ(static_cast<size_t>(length), std::string(buffer).size()) << fmt;
    return buffer;
}

template <typename... Args>
std::string viaCLibrary(const char *fmt, Args... args)
{
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

#pragma GCC diagnostic pop

// One format with its argument. The value reaches both variadic calls with exactly this type, so a
// list of cases may only hold conversions that read that type.
template <typename Value>
struct Case {
    const char *format;
    Value value;
};

template <typename Value>
void expectSameAsCLibrary(const std::vector<Case<Value>> &cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(viaFormatter(c.format, c.value), viaCLibrary(c.format, c.value))
            << "format " << c.format;
}

TEST(Formatter, SignedIntegersMatchTheCLibrary)
{
    // A precision switches the zero flag off, so "%08.3d" of 5 gives five spaces and "005".
    // Precision 0 prints no digit for the value 0, which leaves only the sign in "%+.0d". The
    // short modifiers narrow the int first: 300 becomes 44 with "hh", and 70000 becomes 4464 with
    // "h".
    expectSameAsCLibrary<int>({
        {"%d", 0}, {"%d", -1}, {"%d", INT_MAX}, {"%d", INT_MIN}, {"%i", 42},
        {"%5d", 42}, {"%-5d|", 42}, {"%05d", -42}, {"%+d", 7}, {"% d", 7}, {"%+ d", 7},
        {"%.3d", 7}, {"%.0d", 0}, {"%5.0d|", 0}, {"%08.3d", 5}, {"%-08d|", 5}, {"%hhd", 300},
        {"%hd", 70000}, {"%+.0d", 0},
    });
    expectSameAsCLibrary<long long>({
        {"%lld", LLONG_MIN}, {"%lld", LLONG_MAX}, {"%jd", -5}, {"%20lld", -123456789012LL},
    });
    expectSameAsCLibrary<long>({{"%ld", LONG_MIN}, {"%zd", -3}, {"%td", -9}});
}

TEST(Formatter, UnsignedIntegersMatchTheCLibrary)
{
    // The "#" flag depends on the value: 0 in hex gets no "0x", while "%#.0o" of 0 still prints
    // "0" where "%.0o" prints nothing. In "%#5.3o" of 8 the precision already supplies the leading
    // zero, so "010" gets no further one.
    expectSameAsCLibrary<unsigned>({
        {"%u", UINT_MAX}, {"%o", 8}, {"%#o", 8}, {"%#o", 0}, {"%#.0o", 0}, {"%.0o", 0},
        {"%x", 0xBEEFu}, {"%X", 0xBEEFu}, {"%#x", 0xBEEFu}, {"%#X", 255u}, {"%#x", 0u},
        {"%#08x", 255u}, {"%-#8x|", 255u}, {"%.6x", 255u}, {"%hhu", 511u}, {"%hx", 0x12345u},
        {"%+u", 5u}, {"% u", 5u}, {"%#5.3o", 8u},
    });
    expectSameAsCLibrary<unsigned long long>({
        {"%llu", ULLONG_MAX}, {"%llx", ULLONG_MAX}, {"%llo", ULLONG_MAX}, {"%ju", 1ULL << 63},
        {"%zu", 17ULL}, {"%zx", 0xFFFFFFFFFFULL},
    });
}

TEST(Formatter, FloatingPointMatchesTheCLibrary)
{
    // Rounding works on the exact binary value: 0.5 and 2.5 are true ties and go to the even
    // digit, "0" and "2", while 2.675 is stored slightly low and gives "2.67". With its default
    // precision "%g" takes the exponent form from 1000000 upwards and below 0.0001.
    expectSameAsCLibrary<double>({
        {"%f", 0.0}, {"%f", -0.0}, {"%f", 1.5}, {"%f", -1234.5678}, {"%.0f", 0.5},
        {"%.0f", 1.5}, {"%.0f", 2.5}, {"%#.0f", 3.0}, {"%.2f", 2.675}, {"%.20f", 0.1},
        {"%f", 1e300}, {"%f", DBL_MAX}, {"%.3f", DBL_MIN}, {"%.1100f", DBL_TRUE_MIN},
        {"%10.3f|", 3.14159}, {"%-10.3f|", 3.14159}, {"%010.3f", -3.14159}, {"%+f", 2.0},
        {"% f", 2.0}, {"%F", 1.25}, {"%e", 0.0}, {"%e", 12345.678}, {"%E", 1e-300},
        {"%.0e", 15.0}, {"%#.0e", 15.0}, {"%.3e", DBL_MAX}, {"%12.2e|", -0.000123},
        {"%.900e", 0.1}, {"%g", 0.0}, {"%g", 100000.0}, {"%g", 1000000.0}, {"%g", 0.0001},
        {"%g", 0.00001}, {"%g", 123.456}, {"%.0g", 123.0}, {"%.1g", 0.95}, {"%#g", 1.0},
        {"%#.3g", 100.0}, {"%G", 1e-10}, {"%.17g", 0.1}, {"%g", 1e300}, {"%010g", -1.5},
        {"%.30g", 1.0 / 3}, {"%.800g", 0.1}, {"%f", INFINITY}, {"%F", -INFINITY},
        {"%e", NAN}, {"%E", NAN}, {"%08f|", INFINITY}, {"%-8g|", -INFINITY}, {"%+g", INFINITY},
    });
    // Where long double has a wider exponent range than double, -2.5e-4000 and 1e4000 would turn
    // into zero and infinity if the argument were narrowed on the way.
    expectSameAsCLibrary<long double>({
        {"%Lf", 1.5L}, {"%.30Lf", 1.0L / 3}, {"%Le", -2.5e-4000L}, {"%Lg", 1e4000L},
        {"%10.2Lf|", -7.125L},
    });
}

TEST(Formatter, TextsCharactersAndPointersMatchTheCLibrary)
{
    expectSameAsCLibrary<const char *>({
        {"%s", "abc"}, {"%5s|", "abc"}, {"%-5s|", "abc"}, {"%.2s", "abc"}, {"%.0s|", "abc"},
        {"%s", ""}, {"%s", nullptr},
    });
    expectSameAsCLibrary<int>({{"%c", 'x'}, {"%3c|", 'x'}, {"%-3c|", 'x'}});
    int object = 0;
    expectSameAsCLibrary<void *>({{"%p", &object}, {"%20p|", &object}, {"%-20p|", &object},
                                  {"%p", nullptr}, {"%8p|", nullptr}});
    expectSameAsCLibrary<const wchar_t *>({{"%ls", L"wide"}, {"%6ls|", L"ab"}});
    expectSameAsCLibrary<wint_t>({{"%lc", L'z'}});
}

TEST(Formatter, LibraryRulesBeyondTheCLibrary)
{
    // Holds the finished text, so all formatter calls run while the array is built, before the
    // first comparison.
    struct Expect {
        std::string got;
        const char *want;
    };
    // Grouping covers the digits of the number but not the zeros that fill the width, hence
    // "-001,234,567". An unknown conversion is copied as it stands and takes no argument, so in
    // "%y%d" the 5 goes to "%d". A negative "*" width aligns to the left, and a negative "*"
    // precision counts as none, which brings back six decimals.
    const Expect cases[] = {
        // "'" groups thousands with "," whatever the locale.
        {viaFormatter("%'d", 1234567), "1,234,567"},
        {viaFormatter("%'d", -1234), "-1,234"},
        {viaFormatter("%'d", 123), "123"},
        {viaFormatter("%'d", 0), "0"},
        {viaFormatter("%'u", 1000u), "1,000"},
        {viaFormatter("%'llu", 18446744073709551615ULL), "18,446,744,073,709,551,615"},
        {viaFormatter("%'12d|", 1234567), "   1,234,567|"},
        {viaFormatter("%'-12d|", 1234567), "1,234,567   |"},
        {viaFormatter("%'012d", -1234567), "-001,234,567"},
        {viaFormatter("%'x", 0x123456u), "123456"},
        {viaFormatter("%'.2f", 1234567.891), "1,234,567.89"},
        {viaFormatter("%'f", -999.5), "-999.500000"},
        {viaFormatter("%'.0f", 1000.0), "1,000"},
        {viaFormatter("%'g", 1234567.0), "1.23457e+06"},
        {viaFormatter("%'g", 123456.0), "123,456"},
        {viaFormatter("%'e", 1234.0), "1.234000e+03"},
        {viaFormatter("%'.1Lf", 1234567.25L), "1,234,567.2"},
        // "a" and "A" print like "f" and "F".
        {viaFormatter("%a", 1.5), "1.500000"},
        {viaFormatter("%.2A", -2.0), "-2.00"},
        {viaFormatter("%A", INFINITY), "INF"},
        {viaFormatter("%La", 0.25L), "0.250000"},
        // Null texts, however short the precision.
        {viaFormatter("%.3s", static_cast<const char *>(nullptr)), "(nu"},
        {viaFormatter("%8s|", static_cast<const char *>(nullptr)), "  (null)|"},
        // Literal percent signs and what is no conversion.
        {viaFormatter("100%%"), "100%"},
        {viaFormatter("%y%d", 5), "%y5"},
        {viaFormatter("tail %"), "tail %"},
        {viaFormatter("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |"},
        {viaFormatter("%*d|", -4, 1), "1   |"},
        {viaFormatter("%.*f", 2, 1.0), "1.00"},
        {viaFormatter("%.*f", -1, 1.0), "1.000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Formatter, CutsTheTextToTheBufferAndReturnsTheWholeLength)
{
    struct Cut {
        size_t size;
        const char *want;
    };
    // The whole text has 7 characters and needs 8 bytes with its terminator. Size 7 therefore
    // loses the last digit, and 8 would be the first size to hold everything.
    const Cut cases[] = {{1, ""}, {2, "a"}, {6, "abc 1"}, {7, "abc 12"}, {8, "abc 123"}, {50, "abc 123"}};
    for (const auto &c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(morva::format(buffer, c.size, "%s %d", "abc", 123), 7);
        EXPECT_STREQ(buffer, c.want) << "size " << c.size;
        // Bytes from the given size onwards must keep their fill. For size 50 the check starts at
        // byte 8 instead, right after the terminator.
        for (size_t i = std::min<size_t>(c.size, 8); i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '#') << "wrote byte " << i << " with size " << c.size;
    }

    char untouched = '#';
    // Size 0 leaves no room even for a terminator, so the byte must stay as it is while the length
    // is still counted.
    EXPECT_EQ(morva::format(&untouched, 0, "%d", 12345), 5);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(morva::format(nullptr, 0, "%'.2f", 1234.5), 8);

    char small[4];
    // "1.", 5000 decimals and "|" add up to 5003, of which four bytes keep three characters and
    // the terminator.
    EXPECT_EQ(morva::format(small, sizeof small, "%.5000f|", 1.0), 5003);
    EXPECT_STREQ(small, "1.0");
    EXPECT_EQ(morva::format(small, sizeof small, "%1000000000d", 1), 1000000000);
    EXPECT_STREQ(small, "   ");
}

TEST(Formatter, CountsWrittenCharactersWithN)
{
    int asInt = -1;
    long long asLong = -1;
    signed char asChar = -1;
    size_t asSize = 0;
    char buffer[8];
    // The counts refer to the whole text, not to what fits: "abc" gives 3 and the padded number
    // brings it to 8, although the buffer keeps only 7 characters.
    EXPECT_EQ(morva::format(buffer, sizeof buffer, "abc%n%5d%lln%hhn%zn!", &asInt, 1, &asLong, &asChar, &asSize), 9);
    EXPECT_EQ(asInt, 3);
    EXPECT_EQ(asLong, 8);
    EXPECT_EQ(asChar, 8);
    EXPECT_EQ(asSize, 8u);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-overflow"
TEST(Formatter, ReturnsMinusOneWhenTheLengthPassesInt32Max)
{
    char buffer[16];
    // The first conversion alone reaches INT_MAX characters, and the single digit after it passes
    // the limit. In the next call the width itself is already too large for an int.
    EXPECT_EQ(morva::format(buffer, sizeof buffer, "%2147483647d%d", 1, 2), -1);
    EXPECT_EQ(morva::format(buffer, sizeof buffer, "%99999999999d", 1), -1);
    // Exactly INT_MAX is still a valid length.
    EXPECT_EQ(morva::format(buffer, sizeof buffer, "%*d", INT_MAX, 1), INT_MAX);
}
#pragma GCC diagnostic pop

TEST(Formatter, IgnoresTheCallersLocaleForNumbers)
{
    // A client that switches to a locale with a decimal comma must not
    // change the library's texts.
    const char *locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"};
    for (const char *name : locales) {
        // A locale that is not installed is skipped, since setlocale returns null and changes
        // nothing.
        if (!std::setlocale(LC_ALL, name))
            continue;
        EXPECT_EQ(viaFormatter("%.2f|%.1Lf|%'d", 1.5, 2.5L, 1234), "1.50|2.5|1,234") << name;
    }
    // The locale belongs to the whole process, and the comparisons with snprintf need the decimal
    // point of "C". EXPECT does not leave the loop, so this line is reached after a mismatch too.
    std::setlocale(LC_ALL, "C");
}

} // namespace
