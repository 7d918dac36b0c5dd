/*
 * Writes a number from pieces that are already converted, adding grouping commas and padding to
 * the field width. The total length is computed before anything is written, so the separator count
 * must agree with what emitDigits really puts out.
 */
#include "number_layout.h"

namespace morva {

namespace {

size_t groupSeparators(const NumberParts &parts)
{
    // Seven digits give (7 - 1) / 3 = 2 separators and three give none. The test for 0 keeps the
    // unsigned subtraction from wrapping.
    return parts.groupDigits && parts.digitsLength > 0 ? (parts.digitsLength - 1) / 3 : 0;
}

void emitDigits(FormatSink &sink, const NumberParts &parts)
{
    if (!groupSeparators(parts)) {
        sink.put(parts.digits, parts.digitsLength);
        return;
    }
    // The first group takes the remainder, so later groups have exactly three digits: 1234567
    // starts with 1 and becomes 1,234,567.
    size_t first = parts.digitsLength % 3 ? parts.digitsLength % 3 : 3;
    sink.put(parts.digits, first);
    for (size_t at = first; at < parts.digitsLength; at += 3) {
        sink.put(',');
        sink.put(parts.digits + at, 3);
    }
}

} // namespace

void emitNumber(FormatSink &sink, const FormatSpec &conv, const NumberParts &parts)
{
    size_t bodyLength = parts.prefixLength + parts.leadingZeros + parts.digitsLength +
                        groupSeparators(parts) + parts.middleLength + parts.trailingZeros +
                        parts.tailLength;
    size_t padding = conv.width > bodyLength ? conv.width - bodyLength : 0;
    // Left alignment overrides the zero flag. When zero padding is not allowed, the padding falls
    // back to spaces in front.
    bool zeroPad = conv.zero && !conv.left && parts.zeroPadAllowed;

    if (padding && !conv.left && !zeroPad)
        sink.fill(' ', padding);
    sink.put(parts.prefix, parts.prefixLength);
    // Zeros go between the prefix and the digits, so "-42" in width 6 becomes "-00042". Padding
    // zeros are not grouped.
    if (padding && zeroPad)
        sink.fill('0', padding);
    sink.fill('0', parts.leadingZeros);
    emitDigits(sink, parts);
    sink.put(parts.middle, parts.middleLength);
    sink.fill('0', parts.trailingZeros);
    sink.put(parts.tail, parts.tailLength);
    if (padding && conv.left)
        sink.fill(' ', padding);
}

} // namespace morva
