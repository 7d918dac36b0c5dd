/*
 * Turns an unsigned magnitude and a separate sign into the parts of a printed integer.
 * formatInteger picks the base from the conversion character, fills a stack buffer with digits
 * from its end, and passes emitNumber pointers into that buffer, which are valid only during the
 * call.
 */
#include "integer_conversion.h"

#include "number_layout.h"

namespace morva {

namespace {

// Writes the digits backwards from `end`; returns where they start.  The
// base is a constant so that the divisions become multiplications.
template <unsigned Base>
char *toDigits(uint64_t value, const char *alphabet, char *end)
{
    char *at = end;
    // The body runs once even for 0, which yields the single digit "0".
    do {
        *--at = alphabet[value % Base];
        value /= Base;
    } while (value);
    return at;
}

char *toDigits(uint64_t value, unsigned base, bool upper, char *end)
{
    const char *alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    switch (base) {
    case 8: return toDigits<8>(value, alphabet, end);
    case 16: return toDigits<16>(value, alphabet, end);
    default: return toDigits<10>(value, alphabet, end);
    }
}

} // namespace

void formatInteger(FormatSink &sink, const FormatSpec &conv, uint64_t magnitude, bool negative)
{
    bool isSigned = conv.conversion == 'd' || conv.conversion == 'i';
    unsigned base = conv.conversion == 'o' ? 8 : (conv.conversion == 'x' || conv.conversion == 'X') ? 16 : 10;

    // The longest case, 64 bits in octal, takes 22 digits.
    char digitBuffer[24];
    char *end = digitBuffer + sizeof digitBuffer;
    char *digits = end;
    // A zero with precision 0 prints no digits at all.
    if (magnitude != 0 || conv.precision != 0)
        digits = toDigits(magnitude, base, conv.upper(), end);
    size_t digitCount = static_cast<size_t>(end - digits);

    NumberParts parts;
    char prefix[2];
    // Plus and space affect signed conversions only, and plus wins over space.
    if (isSigned && (negative || conv.plus || conv.space)) {
        prefix[0] = negative ? '-' : conv.plus ? '+' : ' ';
        parts.prefixLength = 1;
    } else if (base == 16 && conv.alt && magnitude != 0) {
        prefix[0] = '0';
        prefix[1] = conv.conversion;
        parts.prefixLength = 2;
    }
    parts.prefix = prefix;

    // Precision is a minimum digit count: "%.5d" of 42 has 2 digits and gets 3 leading zeros.
    if (conv.precision > 0 && static_cast<unsigned long long>(conv.precision) > digitCount)
        parts.leadingZeros = static_cast<size_t>(conv.precision) - digitCount;
    // "#" with "o" makes the first digit a zero.
    if (base == 8 && conv.alt && parts.leadingZeros == 0 && (digitCount == 0 || *digits != '0'))
        parts.leadingZeros = 1;

    parts.digits = digits;
    parts.digitsLength = digitCount;
    parts.groupDigits = conv.group && base == 10;
    // An explicit precision turns zero padding off, so "%08.3d" of 42 is padded with spaces before
    // "042".
    parts.zeroPadAllowed = conv.precision < 0;
    emitNumber(sink, conv, parts);
}

} // namespace morva
