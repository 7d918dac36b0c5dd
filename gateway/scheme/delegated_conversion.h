// Hands one conversion to the C library: the formatter does long double and
// wide-character conversions this way.  Numbers are converted in the "C"
// locale so that a client's locale never changes the library's texts; wide
// characters keep the caller's locale, which defines their encoding.
#pragma once

#include <clocale>
#include <cstdio>
#include <locale.h>

#include "format_sink.h"
#include "format_spec.h"

namespace morva {

// Writes "%<flags><width>.<precision><length><conversion>" into `out` (at
// least kSpecTextSize bytes); grouping is never passed on.
constexpr size_t kSpecTextSize = 64;
void buildSpecText(const FormatSpec &conv, bool withWidth, char *out);

// Switches the calling thread to the "C" locale for its lifetime.
class ScopedCLocale {
public:
    ScopedCLocale();
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale &) = delete;
    ScopedCLocale &operator=(const ScopedCLocale &) = delete;

private:
    locale_t previous_ = nullptr;
};

// Formats the value with the whole conv straight into the sink; a failing
// conversion (an unencodable wide character) marks the sink failed.
template <typename Value>
void delegateConversion(FormatSink &sink, const FormatSpec &conv, Value value)
{
    char specText[kSpecTextSize];
    buildSpecText(conv, true, specText);
    size_t available = 0;
    char *at = sink.cursor(available);
    int written = std::snprintf(at, available, specText, value);
    if (written < 0) {
        sink.fail();
        return;
    }
    sink.advance(static_cast<size_t>(written));
}

} // namespace morva
