/*
 * Turns a parsed conversion back into format text and, through a scoped guard, puts the calling
 * thread in the "C" locale for as long as the guard lives.
 */
#include "delegated_conversion.h"

namespace morva {

namespace {

// Fills the digits from the back, then copies them forward and returns the place after the last,
// without a terminator. Zero still gives one digit.
char *appendNumber(char *at, unsigned long long value)
{
    char digits[24];
    char *start = digits + sizeof digits;
    do {
        *--start = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (start < digits + sizeof digits)
        *at++ = *start++;
    return at;
}

const char *lengthText(LengthModifier length)
{
    switch (length) {
    case LengthModifier::hh: return "hh";
    case LengthModifier::h: return "h";
    case LengthModifier::l: return "l";
    case LengthModifier::ll: return "ll";
    case LengthModifier::L: return "L";
    case LengthModifier::j: return "j";
    case LengthModifier::z: return "z";
    case LengthModifier::t: return "t";
    case LengthModifier::none: break;
    }
    return "";
}

locale_t cLocale()
{
    // Made once and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

// Left-aligned, width 8, precision 3, ll and d give "%-8.3lld". The caller must supply enough room
// in out, terminator included.
void buildSpecText(const FormatSpec &conv, bool withWidth, char *out)
{
    char *at = out;
    *at++ = '%';
    if (conv.left) *at++ = '-';
    if (conv.plus) *at++ = '+';
    if (conv.space) *at++ = ' ';
    if (conv.alt) *at++ = '#';
    if (conv.zero) *at++ = '0';
    // A width of 0 is left out, since its digit would read as the zero flag.
    if (withWidth && conv.width)
        at = appendNumber(at, conv.width);
    // Negative means no precision was given; 0 is kept and written as ".0".
    if (conv.precision >= 0) {
        *at++ = '.';
        at = appendNumber(at, static_cast<unsigned long long>(conv.precision));
    }
    for (const char *length = lengthText(conv.length); *length; ++length)
        *at++ = *length;
    *at++ = conv.conversion;
    *at = '\0';
}

ScopedCLocale::ScopedCLocale()
{
    // If the locale could not be made, the thread keeps its current one.
    if (cLocale())
        previous_ = uselocale(cLocale());
}

ScopedCLocale::~ScopedCLocale()
{
    // Must run on the thread that constructed the guard, because uselocale acts on the calling
    // thread alone.
    if (previous_)
        uselocale(previous_);
}

} // namespace morva
