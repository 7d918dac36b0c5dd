/*
 * Expands a printf format into a string, one conversion at a time. platformFormat copies the
 * literal text up to each "%", lets readSpec parse the conversion into a Spec, and passes that to
 * appendOne, which takes the arguments and picks the helper for their type. Arguments can only be
 * read in format order, and reading one with a wrong type would spoil those after it, so the
 * length and the letter are checked before an argument is taken. formatIsBytesOnly uses the same
 * parser but reads no arguments.
 */
#include "values/platform_printf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "values/decimal.h"

namespace w6 {
namespace {

enum class Length : uint8_t { None, hh, h, l, ll, L, j, z, t };

// One conversion of a format, as written.
struct Spec {
    // Points into the caller's format, which must outlive the Spec; appendC hands this same text
    // to snprintf.
    std::string_view text; // from "%" to the conversion letter
    Length length = Length::None;
    char conversion = 0;
    int stars = 0;           // "*" for width and/or precision
    bool hasFlagsOrWidth = false;
    bool hasPrecision = false;
    bool precisionIsStar = false;
    int precision = 0;       // when given as digits
};

// Reads a run of digits that may be empty, so "%.f" gets precision 0. On success p stands on the
// first character that is not a digit.
bool readDigitsInto(const char *&p, int &value)
{
    value = 0;
    while (*p >= '0' && *p <= '9') {
        // The test comes before the multiplication: 100000000 may still take one digit and become
        // at most 1000000009, which fits an int; a further digit is refused.
        if (value > 100000000)
            return false;
        value = value * 10 + (*p++ - '0');
    }
    return true;
}

Length readLength(const char *&p)
{
    switch (*p) {
    case 'h':
        ++p;
        if (*p == 'h') { ++p; return Length::hh; }
        return Length::h;
    case 'l':
        ++p;
        if (*p == 'l') { ++p; return Length::ll; }
        return Length::l;
    case 'L': ++p; return Length::L;
    case 'j': ++p; return Length::j;
    case 'z': ++p; return Length::z;
    case 't': ++p; return Length::t;
    default: return Length::None;
    }
}

// Refuses unknown letters and pairs without a defined argument type, such as "%Ld" or "%hs". An
// "l" before a floating-point letter has no effect in C, so a double is still read for it.
bool lengthFits(const Spec &conv)
{
    switch (conv.conversion) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'n':
        return conv.length != Length::L;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        return conv.length == Length::None || conv.length == Length::l || conv.length == Length::L;
    case 'c': case 's':
        return conv.length == Length::None || conv.length == Length::l;
    case 'p': case '%': case 'B': case 'Z':
        return conv.length == Length::None;
    default:
        return false;
    }
}

// Reads the conversion that starts at `p` (on the "%"); false when malformed.
bool readSpec(const char *&p, Spec &conv)
{
    const char *start = p++;
    // strchr also finds the terminating zero of its string, so *p is tested first; otherwise the
    // loop would run past the end of the format.
    while (*p && std::strchr("-+ #0'", *p)) {
        conv.hasFlagsOrWidth = true;
        ++p;
    }
    int ignored;
    if (*p == '*') {
        conv.hasFlagsOrWidth = true;
        ++conv.stars;
        ++p;
    } else if (*p >= '0' && *p <= '9') {
        conv.hasFlagsOrWidth = true;
        if (!readDigitsInto(p, ignored))
            return false;
    }
    if (*p == '.') {
        ++p;
        conv.hasPrecision = true;
        if (*p == '*') {
            conv.precisionIsStar = true;
            ++conv.stars;
            ++p;
        } else if (!readDigitsInto(p, conv.precision)) {
            return false;
        }
    }
    conv.length = readLength(p);
    conv.conversion = *p;
    // The format ended inside the conversion, as in "50%"; p must not move past the terminator.
    if (conv.conversion == 0)
        return false;
    ++p;
    conv.text = std::string_view(start, static_cast<size_t>(p - start));
    if (!lengthFits(conv))
        return false;
    if (conv.conversion == 'B')
        return conv.text == "%B";
    // A width is refused here, so a "*" can only be the precision and appendBytes finds it in
    // stars[0].
    if (conv.conversion == 'Z')
        return conv.hasPrecision && !conv.hasFlagsOrWidth;
    return true;
}

// Formats one value with the C library, passing the "*" numbers first.
template <typename T>
bool appendC(std::string &out, const Spec &conv, const int *stars, T value)
{
    std::string format(conv.text);
    char small[256];
    // The number of "*" arguments must match the format text, hence one call for each count. The
    // value is already out of the va_list, so run can be called twice.
    auto run = [&](char *buffer, size_t size) {
        switch (conv.stars) {
        case 0: return std::snprintf(buffer, size, format.c_str(), value);
        case 1: return std::snprintf(buffer, size, format.c_str(), stars[0], value);
        default: return std::snprintf(buffer, size, format.c_str(), stars[0], stars[1], value);
        }
    };
    int length = run(small, sizeof small);
    if (length < 0)
        return false;
    // Up to 255 characters fit beside the terminator. A longer text was cut, but its length is now
    // known, so it is formatted again straight into out, with one extra byte for the terminator
    // that the last resize drops.
    if (static_cast<size_t>(length) < sizeof small) {
        out.append(small, static_cast<size_t>(length));
        return true;
    }
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(length) + 1);
    run(out.data() + at, static_cast<size_t>(length) + 1);
    out.resize(at + static_cast<size_t>(length));
    return true;
}

template <typename T>
void storeCount(void *target, size_t count)
{
    *static_cast<T *>(target) = static_cast<T>(count);
}

// "%n" prints nothing and stores the number of characters written so far: "abc%n" stores 3.
// out.size() is that number because platformFormat starts with an empty string.
bool appendCount(std::string &out, const Spec &conv, va_list &args)
{
    void *target = va_arg(args, void *);
    if (!target)
        return false;
    switch (conv.length) {
    case Length::hh: storeCount<signed char>(target, out.size()); break;
    case Length::h: storeCount<short>(target, out.size()); break;
    case Length::l: storeCount<long>(target, out.size()); break;
    case Length::ll: storeCount<long long>(target, out.size()); break;
    case Length::j: storeCount<intmax_t>(target, out.size()); break;
    case Length::z: storeCount<size_t>(target, out.size()); break;
    case Length::t: storeCount<ptrdiff_t>(target, out.size()); break;
    default: storeCount<int>(target, out.size()); break;
    }
    return true;
}

bool appendInteger(std::string &out, const Spec &conv, const int *stars, va_list &args)
{
    bool isSigned = conv.conversion == 'd' || conv.conversion == 'i';
    switch (conv.length) {
    case Length::l:
        return isSigned ? appendC(out, conv, stars, va_arg(args, long))
                        : appendC(out, conv, stars, va_arg(args, unsigned long));
    case Length::ll:
        return isSigned ? appendC(out, conv, stars, va_arg(args, long long))
                        : appendC(out, conv, stars, va_arg(args, unsigned long long));
    case Length::j:
        return isSigned ? appendC(out, conv, stars, va_arg(args, intmax_t))
                        : appendC(out, conv, stars, va_arg(args, uintmax_t));
    case Length::z:
        return appendC(out, conv, stars, va_arg(args, size_t));
    case Length::t:
        return appendC(out, conv, stars, va_arg(args, ptrdiff_t));
    default: // hh and h arrive promoted to int
        return isSigned ? appendC(out, conv, stars, va_arg(args, int))
                        : appendC(out, conv, stars, va_arg(args, unsigned int));
    }
}

bool appendDecimal(std::string &out, va_list &args)
{
    const void *value = va_arg(args, const void *);
    std::string text;
    if (!value || !decimalToText(static_cast<const uint8_t *>(value), text))
        return false;
    out += text;
    return true;
}

bool appendBytes(std::string &out, const Spec &conv, const int *stars, va_list &args)
{
    int size = conv.precisionIsStar ? stars[0] : conv.precision;
    const void *data = va_arg(args, const void *);
    // A size of 0 prints nothing and allows a null pointer.
    if (size < 0 || (size > 0 && !data))
        return false;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (int i = 0; i < size; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xF];
    }
    return true;
}

bool appendOne(std::string &out, const Spec &conv, va_list &args)
{
    // C passes the "*" numbers before the value, width first, so they must be read before a helper
    // takes its argument.
    int stars[2] = {0, 0};
    for (int i = 0; i < conv.stars; ++i)
        stars[i] = va_arg(args, int);
    switch (conv.conversion) {
    case '%':
        out += '%';
        return true;
    case 'B':
        return appendDecimal(out, args);
    case 'Z':
        return appendBytes(out, conv, stars, args);
    case 'n':
        return appendCount(out, conv, args);
    case 'c':
        return conv.length == Length::l ? appendC(out, conv, stars, va_arg(args, wint_t))
                                        : appendC(out, conv, stars, va_arg(args, int));
    case 's':
        return conv.length == Length::l ? appendC(out, conv, stars, va_arg(args, const wchar_t *))
                                        : appendC(out, conv, stars, va_arg(args, const char *));
    case 'p':
        return appendC(out, conv, stars, va_arg(args, void *));
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        return conv.length == Length::L ? appendC(out, conv, stars, va_arg(args, long double))
                                        : appendC(out, conv, stars, va_arg(args, double));
    default:
        return appendInteger(out, conv, stars, args);
    }
}

} // namespace

// On failure out keeps the text written before the failing conversion, so callers must look at the
// result first.
bool platformFormat(std::string &out, const char *format, va_list args)
{
    out.clear();
    if (!format)
        return false;
    va_list own;
    // The helpers take the va_list by reference. Where va_list is an array type, the parameter
    // args is really a pointer and could not bind to that, while the local copy can.
    va_copy(own, args);
    bool ok = true;
    for (const char *p = format; *p && ok;) {
        const char *percent = std::strchr(p, '%');
        if (!percent) {
            out += p;
            break;
        }
        out.append(p, static_cast<size_t>(percent - p));
        p = percent;
        Spec conv;
        ok = readSpec(p, conv) && appendOne(out, conv, own);
    }
    va_end(own);
    return ok;
}

bool formatIsBytesOnly(const char *format)
{
    if (!format)
        return false;
    int conversions = 0;
    // readSpec leaves p after the whole conversion, so the second "%" of "%%" is not taken for a
    // new start.
    for (const char *p = std::strchr(format, '%'); p; p = std::strchr(p, '%')) {
        Spec conv;
        if (!readSpec(p, conv))
            return false;
        if (conv.conversion == '%')
            continue;
        // The exact text counts: "%.4Z" makes the answer false although it prints bytes too.
        if (conv.text != "%.*Z")
            return false;
        ++conversions;
    }
    return conversions > 0;
}

} // namespace w6
