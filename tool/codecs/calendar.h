// Date-time values as the tool's editors hold them: days since 30 December
// 1899 with the time of day as the fraction, on the proleptic Gregorian
// calendar.  A value below zero keeps its day in the integer part and its
// time of day in the fraction's magnitude (-1.25 is 29 December 1899, 06:00).
#pragma once

#include <cstdint>
#include <optional>

namespace glintor {

struct CivilDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The value for a date and time; empty for a date outside 1..9999 or an
// impossible date or time of day.
std::optional<double> EncodeDateTime(const CivilDateTime &parts);

// The parts of a value, the time of day rounded to the millisecond; empty
// for a value whose date lies outside the years 1..9999 (or is not finite).
std::optional<CivilDateTime> DecodeDateTime(double value);

} // namespace glintor
