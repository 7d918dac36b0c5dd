// Lays out a number's pieces with sign, precision zeros, grouping and width
// padding, as the integer and floating-point conversions share it.
#pragma once

#include <cstddef>

#include "format_sink.h"
#include "format_spec.h"

namespace morva {

struct NumberParts {
    const char *prefix = "";     // sign and/or "0x"
    size_t prefixLength = 0;
    size_t leadingZeros = 0;     // precision zeros before the digits
    const char *digits = "";     // integer digits, grouped when asked
    size_t digitsLength = 0;
    const char *middle = "";     // point and fraction
    size_t middleLength = 0;
    size_t trailingZeros = 0;    // fraction zeros beyond the exact digits
    const char *tail = "";       // exponent
    size_t tailLength = 0;
    bool groupDigits = false;
    bool zeroPadAllowed = true;  // false for inf/nan and integers with a precision
};

void emitNumber(FormatSink &sink, const FormatSpec &conv, const NumberParts &parts);

} // namespace morva
