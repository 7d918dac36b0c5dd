// The 10-byte time form of records: year (u16) at 0, month 2, day 3, hour 4,
// minute 5, second 6, byte 7 reserved, millisecond (u16) at 8, little-endian.
#pragma once

#include <cstdint>
#include <string_view>

namespace w6 {

inline constexpr uint32_t kTimeSize = 10;

struct TimeValue {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint16_t millisecond = 0;

    bool operator==(const TimeValue &) const = default;
};

// Writes the 10 bytes (the reserved byte as 0).
void encodeTime(const TimeValue &time, uint8_t *out);
TimeValue decodeTime(const uint8_t *in);

// The current local time.
TimeValue currentLocalTime();

// Parses "YYYY/MM/DD[ HH:MM[:SS[.mmm]]]" ("-" may separate the date too).
// The all-zero date "0000/00/00" stands for "no time"; any other date must
// exist in the calendar, and the clock must be valid (no leap second).
bool timeFromText(std::string_view text, TimeValue &time);

} // namespace w6
