/*
 * Walks a format text once, copying literal stretches to a FormatSink and turning each "%"
 * sequence into a FormatSpec that formatConversion acts on. Flags, width, precision and length are
 * parsed in that order, and each step moves the shared text position forward. Arguments are taken
 * from one va_list in the order the format names them, so a conversion has to consume its argument
 * with the right type even when it prints nothing. The sink counts the full length, from which
 * vformat derives its result.
 */
#include "formatter.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "delegated_conversion.h"
#include "float_conversion.h"
#include "format_sink.h"
#include "format_spec.h"
#include "integer_conversion.h"
#include "number_layout.h"

namespace morva {

namespace {

// Widths and precisions past INT_MAX can never give a representable length;
// saturating keeps the arithmetic defined and the result -1.
constexpr size_t kSaturated = static_cast<size_t>(INT_MAX) + 1;

// Returns 0 without moving when no digit follows. The clamp is applied after each digit, so
// "99999999999" yields 2147483648 and the multiplication cannot overflow a 64-bit size_t.
size_t parseNumber(const char *&at)
{
    size_t value = 0;
    while (*at >= '0' && *at <= '9') {
        value = value * 10 + static_cast<size_t>(*at++ - '0');
        if (value > kSaturated)
            value = kSaturated;
    }
    return value;
}

// Flags may come in any order and may repeat. A leading zero is taken here, so "%08d" sets zero
// and leaves 8 for the width.
void parseFlags(const char *&at, FormatSpec &conv)
{
    for (;; ++at) {
        switch (*at) {
        case '-': conv.left = true; break;
        case '+': conv.plus = true; break;
        case ' ': conv.space = true; break;
        case '#': conv.alt = true; break;
        case '0': conv.zero = true; break;
        case '\'': conv.group = true; break;
        default: return;
        }
    }
}

// Looks one character past "h" and "l" to tell them from "hh" and "ll"; without a modifier the
// position stays put.
LengthModifier parseLength(const char *&at)
{
    switch (*at) {
    case 'h':
        if (*++at == 'h') {
            ++at;
            return LengthModifier::hh;
        }
        return LengthModifier::h;
    case 'l':
        if (*++at == 'l') {
            ++at;
            return LengthModifier::ll;
        }
        return LengthModifier::l;
    case 'L': ++at; return LengthModifier::L;
    case 'j': ++at; return LengthModifier::j;
    case 'z': ++at; return LengthModifier::z;
    case 't': ++at; return LengthModifier::t;
    default: return LengthModifier::none;
    }
}

// va_list is an array type on some targets; a pointer to it can be passed on
// and advanced by the callee.
using Args = va_list *;

// Types narrower than int arrive promoted, so they are read as int and narrowed afterwards: 300
// with "hh" becomes 44.
int64_t takeSigned(Args args, LengthModifier length)
{
    switch (length) {
    case LengthModifier::hh: return static_cast<signed char>(va_arg(*args, int));
    case LengthModifier::h: return static_cast<short>(va_arg(*args, int));
    case LengthModifier::l: return va_arg(*args, long);
    case LengthModifier::ll:
    case LengthModifier::L: return va_arg(*args, long long);
    case LengthModifier::j: return va_arg(*args, intmax_t);
    case LengthModifier::z: return va_arg(*args, std::make_signed_t<size_t>);
    case LengthModifier::t: return va_arg(*args, ptrdiff_t);
    case LengthModifier::none: break;
    }
    return va_arg(*args, int);
}

// Narrowing drops the high bits of a promoted argument: -1 passed with "hh" becomes 255.
uint64_t takeUnsigned(Args args, LengthModifier length)
{
    switch (length) {
    case LengthModifier::hh: return static_cast<unsigned char>(va_arg(*args, unsigned));
    case LengthModifier::h: return static_cast<unsigned short>(va_arg(*args, unsigned));
    case LengthModifier::l: return va_arg(*args, unsigned long);
    case LengthModifier::ll:
    case LengthModifier::L: return va_arg(*args, unsigned long long);
    case LengthModifier::j: return va_arg(*args, uintmax_t);
    case LengthModifier::z: return va_arg(*args, size_t);
    case LengthModifier::t: return va_arg(*args, std::make_unsigned_t<ptrdiff_t>);
    case LengthModifier::none: break;
    }
    return va_arg(*args, unsigned);
}

void storeCount(Args args, LengthModifier length, size_t count)
{
    // The pointer is taken before the null test, so the arguments after it stay in step.
    void *target = va_arg(*args, void *);
    if (!target)
        return;
    switch (length) {
    case LengthModifier::hh: *static_cast<signed char *>(target) = static_cast<signed char>(count); break;
    case LengthModifier::h: *static_cast<short *>(target) = static_cast<short>(count); break;
    case LengthModifier::l: *static_cast<long *>(target) = static_cast<long>(count); break;
    case LengthModifier::ll:
    case LengthModifier::L: *static_cast<long long *>(target) = static_cast<long long>(count); break;
    case LengthModifier::j: *static_cast<intmax_t *>(target) = static_cast<intmax_t>(count); break;
    case LengthModifier::z: *static_cast<size_t *>(target) = count; break;
    case LengthModifier::t: *static_cast<ptrdiff_t *>(target) = static_cast<ptrdiff_t>(count); break;
    case LengthModifier::none: *static_cast<int *>(target) = static_cast<int>(count); break;
    }
}

// Pads with spaces whatever the zero flag says: width 5 and a text of 3 give 2 spaces, on the
// right if left is set.
void emitPadded(FormatSink &sink, const FormatSpec &conv, const char *text, size_t length)
{
    size_t padding = conv.width > length ? conv.width - length : 0;
    if (!conv.left)
        sink.fill(' ', padding);
    sink.put(text, length);
    if (conv.left)
        sink.fill(' ', padding);
}

void formatText(FormatSink &sink, const FormatSpec &conv, const char *text)
{
    if (!text)
        text = "(null)";
    size_t length = conv.precision < 0 ? std::strlen(text)
                                       : strnlen(text, static_cast<size_t>(conv.precision));
    emitPadded(sink, conv, text, length);
}

void formatPointer(FormatSink &sink, const FormatSpec &conv, const void *pointer)
{
    if (!pointer) {
        emitPadded(sink, conv, "(nil)", 5);
        return;
    }
    // Printed as "%#x" would be, keeping the caller's width, precision, left and zero flags.
    FormatSpec hex = conv;
    hex.conversion = 'x';
    hex.alt = true;
    hex.plus = hex.space = hex.group = false;
    formatInteger(sink, hex, reinterpret_cast<uintptr_t>(pointer), false);
}

void formatConversion(FormatSink &sink, const FormatSpec &conv, Args args)
{
    switch (conv.conversion) {
    case 'd':
    case 'i': {
        int64_t value = takeSigned(args, conv.length);
        // Negating in unsigned arithmetic keeps the smallest int64_t defined: its magnitude
        // becomes 2 to the power 63, which no int64_t could hold.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        formatInteger(sink, conv, magnitude, value < 0);
        break;
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        formatInteger(sink, conv, takeUnsigned(args, conv.length), false);
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        // Only "L" selects long double; any other length modifier is ignored here, and the
        // argument is read as double.
        if (conv.length == LengthModifier::L)
            formatLongDouble(sink, conv, va_arg(*args, long double));
        else
            formatDouble(sink, conv, va_arg(*args, double));
        break;
    case 'c':
        if (conv.length == LengthModifier::l) {
            delegateConversion(sink, conv, static_cast<wint_t>(va_arg(*args, wint_t)));
        } else {
            // Sent with an explicit length of 1, so a zero character is output and counted like
            // any other.
            char c = static_cast<char>(va_arg(*args, int));
            emitPadded(sink, conv, &c, 1);
        }
        break;
    case 's':
        if (conv.length == LengthModifier::l) {
            const wchar_t *text = va_arg(*args, const wchar_t *);
            // A null wide text is kept from the C library and printed as "(null)" by formatText.
            if (text)
                delegateConversion(sink, conv, text);
            else
                formatText(sink, conv, nullptr);
        } else {
            formatText(sink, conv, va_arg(*args, const char *));
        }
        break;
    case 'p':
        formatPointer(sink, conv, va_arg(*args, const void *));
        break;
    case 'n':
        // This is the length of the uncut text so far, which can exceed what the buffer holds.
        storeCount(args, conv.length, sink.length());
        break;
    default:
        break;
    }
}

bool isConversion(char c)
{
    // strchr also finds the terminator, so without the first test the end of the format would pass
    // as a conversion.
    return c && std::strchr("diouxXeEfFgGaAcspn", c);
}

} // namespace

int vformat(char *buffer, size_t size, const char *fmt, va_list args)
{
    FormatSink sink(buffer, size);
    va_list copy;
    // Arguments are read from a copy, which leaves the caller's list where it was. A local va_list
    // also has an address of type va_list *, whereas a parameter may have decayed to a pointer.
    va_copy(copy, args);
    const char *at = fmt ? fmt : "";
    while (*at) {
        const char *literal = at;
        while (*at && *at != '%')
            ++at;
        sink.put(literal, static_cast<size_t>(at - literal));
        if (!*at)
            break;
        const char *specStart = at++;
        if (*at == '%') {
            sink.put('%');
            ++at;
            continue;
        }
        FormatSpec conv;
        parseFlags(at, conv);
        if (*at == '*') {
            ++at;
            long long width = va_arg(copy, int);
            // Held in a long long so that negating INT_MIN does not overflow; a width of -8 means
            // left-aligned in 8.
            if (width < 0) {
                conv.left = true;
                width = -width;
            }
            conv.width = static_cast<size_t>(width);
        } else {
            conv.width = parseNumber(at);
        }
        if (*at == '.') {
            ++at;
            if (*at == '*') {
                ++at;
                int precision = va_arg(copy, int);
                // A negative precision argument counts as none given, while a bare "." in the
                // format means 0.
                conv.precision = precision < 0 ? -1 : precision;
            } else {
                conv.precision = static_cast<long long>(parseNumber(at));
            }
        }
        conv.length = parseLength(at);
        if (!isConversion(*at)) {
            // Not a conversion: the text stands as written.
            sink.put(specStart, static_cast<size_t>(at - specStart));
            // The character that ended the parse is not consumed: for "%5y" this writes "%5", and
            // the next round handles "y" as literal text. Arguments already taken for "*" stay
            // taken.
            continue;
        }
        conv.conversion = *at++;
        formatConversion(sink, conv, &copy);
        if (sink.failed())
            break;
    }
    va_end(copy);
    // The buffer is terminated before the result is judged, so it holds a zero-ended text even
    // when -1 is returned. A saturated width makes the length at least 2147483648 and so ends in
    // -1.
    sink.terminate();
    if (sink.failed() || sink.length() > static_cast<size_t>(INT32_MAX))
        return -1;
    return static_cast<int>(sink.length());
}

int format(char *buffer, size_t size, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int length = vformat(buffer, size, fmt, args);
    va_end(args);
    return length;
}

} // namespace morva
