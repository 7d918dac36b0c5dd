/*
 * Builds the complete text of a log line in memory, so that the caller can hand it to the file as
 * one piece. The severity table serves both as the validity check for callers and as the source of
 * the printed name.
 */
#include "log/log_line.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace w6 {

const char *severityName(int severity)
{
    switch (severity) {
    case 0: return "INFO";
    case 1: return "WARNING";
    case 2: return "ERROR";
    case 3: return "CRITICAL";
    default: return nullptr;
    }
}

std::string formatLogLine(int severity, const char *category, const char *format, va_list args)
{
    char message[kMaxLogMessage + 1];
    // Longer text is cut and still terminated. A formatting error leaves an empty message, and the
    // line is written all the same.
    if (std::vsnprintf(message, sizeof message, format, args) < 0)
        message[0] = '\0';

    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so both parts of the stamp belong
    // together.
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    char head[128];
    // Names are padded to eight characters, the length of CRITICAL, which keeps the columns
    // aligned.
    std::snprintf(head, sizeof head, "%s.%03d %-8s [%ld:%ld] ", stamp, static_cast<int>(millis),
                  severityName(severity), static_cast<long>(getpid()), static_cast<long>(syscall(SYS_gettid)));

    std::string line(head);
    line += category;
    line += ": ";
    line += message;
    line += '\n';
    return line;
}

} // namespace w6
