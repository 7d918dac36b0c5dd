#include "calendar.h"

#include <cmath>

namespace glintor {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Days from 1 March of year 0 style civil arithmetic (proleptic Gregorian),
// counted from 1970-01-01; exact for every date of the years 1..9999.
int64_t daysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int &year, int &month, int &day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const int64_t kEpochDays = daysFromCivil(1899, 12, 30);

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

std::optional<double> EncodeDateTime(const CivilDateTime &p)
{
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > DaysInMonth(p.year, p.month))
        return std::nullopt;
    if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 ||
        p.second > 59 || p.millisecond < 0 || p.millisecond > 999)
        return std::nullopt;
    const double date = static_cast<double>(daysFromCivil(p.year, p.month, p.day) - kEpochDays);
    const double time =
        static_cast<double>(((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond) /
        static_cast<double>(kMsPerDay);
    // Before the epoch the time of day still counts forward within its day.
    return date < 0 ? date - time : date + time;
}

std::optional<CivilDateTime> DecodeDateTime(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double wholeDays = std::trunc(value);
    int64_t ms = std::llround(std::fabs(value - wholeDays) * static_cast<double>(kMsPerDay));
    int64_t days = static_cast<int64_t>(wholeDays);
    if (ms >= kMsPerDay) {
        // Rounding reached the next midnight: the time of day counts forward
        // within its day on both sides of the epoch, so that is the next day.
        ms -= kMsPerDay;
        days += 1;
    }
    CivilDateTime parts;
    if (days + kEpochDays < daysFromCivil(1, 1, 1) || days + kEpochDays > daysFromCivil(9999, 12, 31))
        return std::nullopt;
    civilFromDays(days + kEpochDays, parts.year, parts.month, parts.day);
    parts.millisecond = static_cast<int>(ms % 1000);
    parts.second = static_cast<int>(ms / 1000 % 60);
    parts.minute = static_cast<int>(ms / 60'000 % 60);
    parts.hour = static_cast<int>(ms / 3'600'000);
    return parts;
}

} // namespace glintor
