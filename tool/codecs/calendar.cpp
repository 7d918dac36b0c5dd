#include "calendar.h"

#include <chrono>
#include <cmath>

namespace glintor {
namespace {

using namespace std::chrono;

constexpr int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int y, int m, int d)
{
    return sys_days(year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))))
        .time_since_epoch()
        .count();
}

void civilFromDays(int64_t z, int &y, int &m, int &d)
{
    const year_month_day date{sys_days{days{z}}};
    y = static_cast<int>(date.year());
    m = static_cast<int>(static_cast<unsigned>(date.month()));
    d = static_cast<int>(static_cast<unsigned>(date.day()));
}

const int64_t kEpochDays = daysFromCivil(1899, 12, 30);

} // namespace

bool IsLeapYear(int y)
{
    return year(y).is_leap();
}

int DaysInMonth(int y, int m)
{
    if (m < 1 || m > 12)
        return 0;
    const year_month_day_last last(year(y), month_day_last(month(static_cast<unsigned>(m))));
    return static_cast<int>(static_cast<unsigned>(last.day()));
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
