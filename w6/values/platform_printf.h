// The platform's printf: C printf conversions plus two of its own.
//   "%B"    a decimal value (pointer argument) as decimalToText writes it
//   "%.*Z"  a size (int) and a pointer: the bytes as upper-case hexadecimal
//           pairs without separators; "%.<n>Z" takes the size from the format
// "%B" takes no flags, width or precision.  Every other conversion is
// handed to the C library's snprintf with its flags, width, precision and
// length modifier.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace w6 {

// Writes the whole text to `out`; false when the format is malformed or an
// argument cannot be printed (a null or malformed decimal, a negative size
// or a null pointer for "%.*Z").
bool platformFormat(std::string &out, const char *format, va_list args);

// True when the format has at least one conversion and every conversion is
// "%.*Z" ("%%" does not count).
bool formatIsBytesOnly(const char *format);

} // namespace w6
