/*
 * Splits the system clock's current moment into local calendar parts and encodes them as a day
 * number with a fraction.
 */
#include "localnow.h"

#include "calendar.h"

#include <chrono>
#include <ctime>

namespace glintor {

double LocalNowDays()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Taken from the same reading as the seconds, so both belong to one moment.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec, static_cast<int>(ms)})
        .value_or(0.0);
}

} // namespace glintor
