// The library's printf-style formatter: C99 snprintf semantics plus the "'"
// grouping flag; "a"/"A" print like "f"/"F".  Every text the library builds
// with a format goes through it.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace morva {

// Writes at most size - 1 characters and a terminating zero (nothing when
// size is 0); returns the length of the whole text as if the buffer had been
// large enough, or -1 when that length would exceed INT32_MAX.
int format(char *buffer, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int vformat(char *buffer, size_t size, const char *fmt, va_list args);

} // namespace morva
