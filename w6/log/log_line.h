// The text of one platform log line.
#pragma once

#include <cstdarg>
#include <string>

namespace w6 {

// Longest message kept in a line; longer messages are cut.
constexpr size_t kMaxLogMessage = 8191;

// Name of a severity 0..3 ("INFO", "WARNING", "ERROR", "CRITICAL"); null for
// any other number.
const char *severityName(int severity);

// "2026-12-15 11:15:28.123 INFO     [pid:tid] category: message\n" in local
// time.  `severity` must be valid.
std::string formatLogLine(int severity, const char *category, const char *format, va_list args);

} // namespace w6
