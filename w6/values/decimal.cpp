/*
 * Converts decimal text or scaled integers to packed values, and packed values back to text. Both
 * writers lay the digits out one per array slot, aligned on the decimal point with padding zeros;
 * packDigits then adds the header, joins the digits in pairs and sets the sign. decimalToText
 * unpacks in the opposite order and refuses pairs above 99 and non-zero padding. Zero has no sign:
 * the writers leave the bit clear, and the reader ignores it.
 */
#include "values/decimal.h"

#include <cstring>

#include "values/field_type.h"

namespace w6 {
namespace {

constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kDigitMask = 0x7F;

// Digit positions of a decimal: the digit bytes hold 2 * intBytes integer
// digits (the first one a padding zero when p - s is odd), then 2 * fracBytes
// fraction digits (the last one a padding zero when s is odd).
struct DigitLayout {
    uint32_t intBytes;
    uint32_t fracBytes;

    // Rounds each side of the point up to whole bytes. For p = 16, s = 5 that is (11 + 1) / 2 = 6
    // integer bytes and (5 + 1) / 2 = 3 fraction bytes.
    DigitLayout(uint32_t precision, uint32_t scale)
        : intBytes((precision - scale + 1) / 2), fracBytes((scale + 1) / 2)
    {
    }
};

// Writes the sign and the digits (most significant first, already laid out
// as 2 * (intBytes + fracBytes) digits) as a value.
void packDigits(const uint8_t *digits, uint32_t digitCount, bool negative, uint32_t precision,
                uint32_t scale, uint8_t *out)
{
    out[0] = static_cast<uint8_t>(scale);
    out[1] = static_cast<uint8_t>(precision);
    for (uint32_t i = 0; i < digitCount / 2; ++i)
        out[2 + i] = static_cast<uint8_t>(digits[2 * i] * 10 + digits[2 * i + 1]);
    // A negative zero such as "-0.00" is stored without the sign, so that zero has one form for a
    // given p and s.
    bool zero = true;
    for (uint32_t i = 0; i < digitCount; ++i)
        zero = zero && digits[i] == 0;
    // A pair is at most 99 and needs seven bits, which leaves bit 7 of the first digit byte free
    // for the sign.
    if (negative && !zero && digitCount > 0)
        out[2] |= kSignBit;
}

} // namespace

uint32_t decimalSize(uint32_t precision, uint32_t scale)
{
    return 2 + decimalDigitBytes(precision, scale);
}

bool decimalFromText(std::string_view text, uint32_t precision, uint32_t scale, uint8_t *out)
{
    // Must come before the layout: `precision - scale` is unsigned and would wrap, and the digit
    // array is sized for kMaxDecimalPrecision.
    if (precision < 1 || precision > kMaxDecimalPrecision || scale > precision)
        return false;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Without a dot, substr(0, npos) takes the whole text. "5." and ".5" are accepted, "." and "-"
    // are not; a second dot lands in the fraction and fails the digit test.
    size_t dot = text.find('.');
    std::string_view intText = text.substr(0, dot);
    std::string_view fracText = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (intText.empty() && fracText.empty())
        return false;
    for (std::string_view part : {intText, fracText})
        for (char c : part)
            if (c < '0' || c > '9')
                return false;
    while (!intText.empty() && intText[0] == '0')
        intText.remove_prefix(1);
    // Surplus zeros are dropped only down to the scale: with s = 2, "1.500" fits as 1.50, while
    // "1.505" is refused rather than rounded.
    while (fracText.size() > scale && fracText.back() == '0')
        fracText.remove_suffix(1);
    if (intText.size() > precision - scale || fracText.size() > scale)
        return false;

    // Integer digits are right-aligned before the point, fraction digits left-aligned after it.
    // "-123.45" with p = 7, s = 3 fills the slots 0123 4500, giving the pairs 1, 23, 45, 0 with
    // the sign on the first.
    DigitLayout layout(precision, scale);
    uint32_t intDigits = 2 * layout.intBytes;
    uint8_t digits[2 * (kMaxDecimalPrecision + 1)] = {};
    for (size_t i = 0; i < intText.size(); ++i)
        digits[intDigits - intText.size() + i] = static_cast<uint8_t>(intText[i] - '0');
    for (size_t i = 0; i < fracText.size(); ++i)
        digits[intDigits + i] = static_cast<uint8_t>(fracText[i] - '0');
    packDigits(digits, 2 * (layout.intBytes + layout.fracBytes), negative, precision, scale, out);
    return true;
}

bool decimalFromMantissa(int64_t mantissa, uint32_t precision, uint32_t scale, uint8_t *out)
{
    if (precision < 1 || precision > kMaxDecimalPrecision || scale > precision)
        return false;
    bool negative = mantissa < 0;
    // Work on the magnitude as unsigned so that INT64_MIN is no overflow.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(mantissa) : static_cast<uint64_t>(mantissa);

    DigitLayout layout(precision, scale);
    uint32_t digitCount = 2 * (layout.intBytes + layout.fracBytes);
    uint8_t digits[2 * (kMaxDecimalPrecision + 1)] = {};
    // The last significant digit sits before the fraction padding digit.
    uint32_t last = 2 * layout.intBytes + scale;
    uint32_t used = 0;
    // Fills the slots from the least significant digit backwards. Mantissa 12345 with p = 7, s = 3
    // starts at slot 6 and yields 0012 3450, that is 12.345. If digits remain after `precision` of
    // them are placed, the value does not fit, and `out` is still untouched.
    for (uint32_t pos = last; magnitude != 0; --pos) {
        if (pos == 0 || used == precision)
            return false;
        digits[pos - 1] = static_cast<uint8_t>(magnitude % 10);
        magnitude /= 10;
        ++used;
    }
    packDigits(digits, digitCount, negative, precision, scale, out);
    return true;
}

bool decimalToText(const uint8_t *value, std::string &text)
{
    uint32_t scale = value[0];
    uint32_t precision = value[1];
    if (precision == 0 || scale > precision)
        return false;
    DigitLayout layout(precision, scale);
    uint32_t byteCount = layout.intBytes + layout.fracBytes;
    char digits[2 * (kMaxDecimalPrecision + 1)];
    for (uint32_t i = 0; i < byteCount; ++i) {
        // The mask removes the sign from the first byte, so that its pair can be checked and split
        // like the others.
        uint8_t pair = value[2 + i] & kDigitMask;
        if (pair > 99)
            return false;
        digits[2 * i] = static_cast<char>('0' + pair / 10);
        digits[2 * i + 1] = static_cast<char>('0' + pair % 10);
    }
    uint32_t intDigits = 2 * layout.intBytes;
    // A padding digit that is not zero would be a digit beyond the precision.
    if (((precision - scale) & 1u) && digits[0] != '0')
        return false;
    if ((scale & 1u) && digits[intDigits + scale] != '0')
        return false;

    // Leading zeros, the padding digit among them, are dropped here; the fraction view takes
    // exactly `scale` digits and so leaves out its own padding.
    std::string_view intPart(digits, intDigits);
    while (!intPart.empty() && intPart[0] == '0')
        intPart.remove_prefix(1);
    std::string_view fracPart(digits + intDigits, scale);
    bool zero = intPart.empty() && fracPart.find_first_not_of('0') == std::string_view::npos;
    bool negative = byteCount > 0 && (value[2] & kSignBit) && !zero;

    // `text` changes only from here on, after every test has passed. Zero reads "0.00" for p = 5,
    // s = 2, but ".000" for p = s = 3.
    text.clear();
    if (negative)
        text += '-';
    if (!intPart.empty())
        text += intPart;
    else if (precision > scale)
        text += '0';
    if (scale > 0) {
        text += '.';
        text += fracPart;
    }
    return true;
}

} // namespace w6
