/*
 * Converts a date and clock time between its 10 record bytes, its text and the system clock. The
 * byte conversions copy the fields without checking them, while timeFromText checks calendar and
 * clock before it fills its result. It parses with two small readers that share a position and
 * move it only on success.
 */
#include "values/time_value.h"

#include <chrono>
#include <chrono>
#include <ctime>

namespace w6 {
namespace {

// Reads exactly `width` digits at `pos` and moves past them.
bool readDigits(std::string_view text, size_t &pos, size_t width, uint32_t &value)
{
    if (pos + width > text.size())
        return false;
    value = 0;
    for (size_t i = 0; i < width; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    pos += width;
    return true;
}

bool expect(std::string_view text, size_t &pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

void encodeTime(const TimeValue &time, uint8_t *out)
{
    // The shifts fix the byte order whatever the host uses: year 2024 is 0x07E8 and is stored as
    // E8 07.
    out[0] = static_cast<uint8_t>(time.year & 0xFF);
    out[1] = static_cast<uint8_t>(time.year >> 8);
    out[2] = time.month;
    out[3] = time.day;
    out[4] = time.hour;
    out[5] = time.minute;
    out[6] = time.second;
    out[7] = 0;
    out[8] = static_cast<uint8_t>(time.millisecond & 0xFF);
    out[9] = static_cast<uint8_t>(time.millisecond >> 8);
}

// Byte 7 is skipped, so a nonzero value there is lost when the time is encoded again.
TimeValue decodeTime(const uint8_t *in)
{
    TimeValue time;
    time.year = static_cast<uint16_t>(in[0] | (in[1] << 8));
    time.month = in[2];
    time.day = in[3];
    time.hour = in[4];
    time.minute = in[5];
    time.second = in[6];
    time.millisecond = static_cast<uint16_t>(in[8] | (in[9] << 8));
    return time;
}

TimeValue currentLocalTime()
{
    auto now = std::chrono::system_clock::now();
    // Seconds and milliseconds come from one clock reading; a second reading could fall into the
    // next second and pair parts that do not belong together.
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r fills the caller's tm instead of a shared one, so threads do not disturb each
    // other.
    localtime_r(&seconds, &local);
    TimeValue time;
    time.year = static_cast<uint16_t>(local.tm_year + 1900);
    time.month = static_cast<uint8_t>(local.tm_mon + 1);
    time.day = static_cast<uint8_t>(local.tm_mday);
    time.hour = static_cast<uint8_t>(local.tm_hour);
    time.minute = static_cast<uint8_t>(local.tm_min);
    // A leap second shows as the last second of its minute.
    time.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    time.millisecond = static_cast<uint16_t>(millis < 0 ? 0 : millis);
    return time;
}

bool timeFromText(std::string_view text, TimeValue &time)
{
    size_t pos = 0;
    uint32_t year, month, day;
    if (!readDigits(text, pos, 4, year))
        return false;
    if (pos >= text.size() || (text[pos] != '/' && text[pos] != '-'))
        return false;
    // The second separator must equal the first, so "2024/05-01" is refused.
    char separator = text[pos++];
    if (!readDigits(text, pos, 2, month) || !expect(text, pos, separator) || !readDigits(text, pos, 2, day))
        return false;
    // Month 0 and day 0 fail the calendar check, so the all-zero date has to bypass it. A clock
    // time may still follow that date.
    bool noTime = year == 0 && month == 0 && day == 0;
    if (!noTime && !std::chrono::year_month_day(std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                                                 std::chrono::day(day))
                        .ok())
        return false;

    uint32_t hour = 0, minute = 0, second = 0, millisecond = 0;
    if (pos < text.size()) {
        if (!expect(text, pos, ' ') || !readDigits(text, pos, 2, hour) || !expect(text, pos, ':') ||
            !readDigits(text, pos, 2, minute))
            return false;
        // An optional part is read only when text remains, and then it must be complete.
        // Milliseconds need seconds before them: a clock of "10:20.500" fails at the expected ":".
        if (pos < text.size() && (!expect(text, pos, ':') || !readDigits(text, pos, 2, second)))
            return false;
        if (pos < text.size() && (!expect(text, pos, '.') || !readDigits(text, pos, 3, millisecond)))
            return false;
        if (pos != text.size() || hour > 23 || minute > 59 || second > 59)
            return false;
    }
    // time is assigned only here, so a refused text leaves it unchanged. The casts lose nothing
    // after the range checks.
    time = TimeValue{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                     static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), static_cast<uint8_t>(second),
                     static_cast<uint16_t>(millisecond)};
    return true;
}

} // namespace w6
