#include "float_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "delegated_conversion.h"
#include "number_layout.h"

namespace morva {

namespace {

// A double's exact decimal expansion has at most 1074 fraction digits and
// 767 significant digits: digits asked for beyond these are zeros, so they
// are counted instead of converted and the stack buffer stays bounded.
constexpr long long kMaxFractionDigits = 1074;
constexpr long long kMaxSignificantDigits = 800;
constexpr size_t kBodyBufferSize = 1536; // 309 integer digits + "." + 1074

struct Body {
    char text[kBodyBufferSize];
    size_t length = 0;
    size_t trailingZeros = 0;
};

// Converts `precision` digits in `format`, at most `maxDigits` of them; the
// rest are counted as trailing zeros.
void convert(Body &body, double magnitude, long long precision, std::chars_format format, long long maxDigits)
{
    long long converted = std::min(precision, maxDigits);
    auto result = std::to_chars(body.text, body.text + sizeof body.text, magnitude, format,
                                static_cast<int>(converted));
    body.length = static_cast<size_t>(result.ptr - body.text);
    body.trailingZeros = static_cast<size_t>(precision - converted);
}

void toFixed(Body &body, double magnitude, long long precision)
{
    convert(body, magnitude, precision, std::chars_format::fixed, kMaxFractionDigits);
}

void toScientific(Body &body, double magnitude, long long precision)
{
    convert(body, magnitude, precision, std::chars_format::scientific, kMaxSignificantDigits);
}

// The exponent of a "%e" body; the text is not zero-ended.
int decimalExponent(const Body &scientific)
{
    const char *end = scientific.text + scientific.length;
    const char *at = static_cast<const char *>(std::memchr(scientific.text, 'e', scientific.length));
    if (!at)
        return 0;
    bool negative = *++at == '-';
    int exponent = 0;
    for (++at; at < end; ++at)
        exponent = exponent * 10 + (*at - '0');
    return negative ? -exponent : exponent;
}

// "%g": the style of "%e" or "%f" by the exponent, then without trailing
// zeros unless "#" keeps them.
void toGeneral(Body &body, double magnitude, long long precision, bool keepZeros)
{
    long long significant = precision == 0 ? 1 : precision;
    toScientific(body, magnitude, significant - 1);
    long long exponent = magnitude == 0 ? 0 : decimalExponent(body);
    if (exponent < significant && exponent >= -4)
        toFixed(body, magnitude, significant - 1 - exponent);
    if (keepZeros)
        return;
    body.trailingZeros = 0;
    char *end = body.text + body.length;
    char *exponentStart = static_cast<char *>(std::memchr(body.text, 'e', body.length));
    char *fractionEnd = exponentStart ? exponentStart : end;
    if (!std::memchr(body.text, '.', static_cast<size_t>(fractionEnd - body.text)))
        return;
    char *cut = fractionEnd;
    while (cut[-1] == '0')
        --cut;
    if (cut[-1] == '.')
        --cut;
    std::memmove(cut, fractionEnd, static_cast<size_t>(end - fractionEnd));
    body.length -= static_cast<size_t>(fractionEnd - cut);
}

// Splits "123.45e+07" into integer digits, the fraction and the exponent and
// lays it out; `sign` is 0 when none is printed.
void emitBody(FormatSink &sink, const FormatSpec &conv, char sign, Body &body, bool forcePoint)
{
    if (conv.upper())
        for (size_t i = 0; i < body.length; ++i)
            if (body.text[i] == 'e')
                body.text[i] = 'E';

    NumberParts parts;
    parts.prefix = &sign;
    parts.prefixLength = sign ? 1 : 0;
    size_t integerDigits = 0;
    while (integerDigits < body.length && body.text[integerDigits] >= '0' && body.text[integerDigits] <= '9')
        ++integerDigits;
    const char *exponentStart =
        static_cast<const char *>(std::memchr(body.text, conv.upper() ? 'E' : 'e', body.length));
    size_t fractionEnd = exponentStart ? static_cast<size_t>(exponentStart - body.text) : body.length;

    parts.digits = body.text;
    parts.digitsLength = integerDigits;
    parts.groupDigits = conv.group;
    parts.middle = body.text + integerDigits;
    parts.middleLength = fractionEnd - integerDigits;
    parts.trailingZeros = body.trailingZeros;
    parts.tail = body.text + fractionEnd;
    parts.tailLength = body.length - fractionEnd;
    if (forcePoint && parts.middleLength == 0) {
        parts.middle = ".";
        parts.middleLength = 1;
    }
    emitNumber(sink, conv, parts);
}

char signCharacter(const FormatSpec &conv, bool negative)
{
    return negative ? '-' : conv.plus ? '+' : conv.space ? ' ' : 0;
}

void emitNonFinite(FormatSink &sink, const FormatSpec &conv, char sign, bool isNan)
{
    NumberParts parts;
    parts.prefix = &sign;
    parts.prefixLength = sign ? 1 : 0;
    parts.digits = isNan ? (conv.upper() ? "NAN" : "nan") : (conv.upper() ? "INF" : "inf");
    parts.digitsLength = 3;
    parts.zeroPadAllowed = false;
    emitNumber(sink, conv, parts);
}

} // namespace

void formatDouble(FormatSink &sink, const FormatSpec &conv, double value)
{
    char sign = signCharacter(conv, std::signbit(value));
    if (!std::isfinite(value)) {
        emitNonFinite(sink, conv, sign, std::isnan(value));
        return;
    }
    double magnitude = std::fabs(value);
    long long precision = conv.precision < 0 ? 6 : conv.precision;
    Body body;
    switch (conv.conversion) {
    case 'e':
    case 'E':
        toScientific(body, magnitude, precision);
        break;
    case 'g':
    case 'G':
        toGeneral(body, magnitude, precision, conv.alt);
        break;
    default: // f, F, a, A
        toFixed(body, magnitude, precision);
        break;
    }
    emitBody(sink, conv, sign, body, conv.alt);
}

void formatLongDouble(FormatSink &sink, const FormatSpec &conv, long double value)
{
    FormatSpec plain = conv;
    if (plain.conversion == 'a' || plain.conversion == 'A')
        plain.conversion = plain.conversion == 'a' ? 'f' : 'F';
    ScopedCLocale cLocale;
    if (!conv.group) {
        delegateConversion(sink, plain, value);
        return;
    }
    // Grouping: convert without sign and width, then lay out with separators.
    FormatSpec bare = plain;
    bare.left = bare.plus = bare.space = bare.zero = bare.group = false;
    char specText[kSpecTextSize];
    buildSpecText(bare, false, specText);
    char sign = signCharacter(conv, std::signbit(value));
    if (!std::isfinite(value)) {
        emitNonFinite(sink, conv, sign, std::isnan(value));
        return;
    }
    Body body;
    int length = std::snprintf(body.text, sizeof body.text, specText, std::fabs(value));
    if (length < 0 || static_cast<size_t>(length) >= sizeof body.text) {
        // Beyond what the stack buffer holds: printed without separators.
        plain.group = false;
        delegateConversion(sink, plain, value);
        return;
    }
    body.length = static_cast<size_t>(length);
    emitBody(sink, conv, sign, body, false);
}

} // namespace morva
