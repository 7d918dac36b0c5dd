// Settings strings: "key=value;key=value", values optionally in double
// quotes so that they may hold ';'.  Keys and values are taken exactly as
// written (case-sensitive, not trimmed).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace morva {

// Ordered by plain byte-wise comparison of the keys.
using SettingsMap = std::map<std::string, std::string>;

// Fills `out` (cleared first) with the items of `text`.  False when the text
// has a fault: an item without '=' before the last one (parsing stops
// there), a repeated key (the first value stays) or an unterminated double
// quote.  `out` keeps what was read even when the result is false.
bool parseSettings(const std::string &text, SettingsMap &out);

// The value stored for `key`, or `def` when the key is absent.
std::string settingOr(const SettingsMap &settings, const std::string &key, const std::string &def);

// Whether `key` is present, whatever its value.
bool hasSetting(const SettingsMap &settings, const std::string &key);

// Reads a decimal number as the C library's decimal conversion does: leading
// white space is skipped, an optional sign and the digits after it count,
// reading stops at the first other character, text without digits gives 0.
// Values beyond the 64-bit range saturate instead of overflowing.
int64_t readDecimal(const std::string &text);

// readDecimal limited to the 32-bit signed range (time-outs, life numbers).
int32_t readDecimal32(const std::string &text);

} // namespace morva
