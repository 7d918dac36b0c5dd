#include "core/settings.h"

#include <limits>

namespace morva {
namespace {

// Where the item that starts the remainder ends: the position of its
// separating ';', or npos when it runs to the end.  Only the item's first
// quoted span protects ';'.  Clears `ok` for an unterminated quote, which
// makes the whole remainder the last item.
size_t findItemEnd(const std::string &text, size_t start, bool &ok)
{
    size_t semicolon = text.find(';', start);
    size_t quote = text.find('"', start);
    if (quote == std::string::npos || (semicolon != std::string::npos && quote > semicolon))
        return semicolon;
    size_t closing = text.find('"', quote + 1);
    if (closing == std::string::npos) {
        ok = false;
        return std::string::npos;
    }
    if (semicolon != std::string::npos && semicolon > closing)
        return semicolon;
    return text.find(';', closing);
}

// Drops one leading and then one trailing double quote, each only while the
// value is longer than one character.
std::string unquote(std::string value)
{
    if (value.size() > 1 && value.front() == '"')
        value.erase(0, 1);
    if (value.size() > 1 && value.back() == '"')
        value.pop_back();
    return value;
}

enum class ItemResult { Stored, Repeated, NoEquals };

ItemResult readItem(const std::string &item, SettingsMap &out)
{
    size_t equals = item.find('=');
    if (equals == std::string::npos)
        return ItemResult::NoEquals;
    std::string key = item.substr(0, equals);
    if (out.count(key) != 0)
        return ItemResult::Repeated;
    out.emplace(std::move(key), unquote(item.substr(equals + 1)));
    return ItemResult::Stored;
}

} // namespace

bool parseSettings(const std::string &text, SettingsMap &out)
{
    out.clear();
    bool ok = true;
    size_t start = 0;
    for (;;) {
        size_t end = findItemEnd(text, start, ok);
        if (end == std::string::npos)
            break;
        ItemResult result = readItem(text.substr(start, end - start), out);
        if (result == ItemResult::NoEquals)
            return false;
        if (result == ItemResult::Repeated)
            ok = false;
        start = end + 1;
    }
    // The last item may be empty or a bare word: neither is a fault.
    if (readItem(text.substr(start), out) == ItemResult::Repeated)
        ok = false;
    return ok;
}

std::string settingOr(const SettingsMap &settings, const std::string &key, const std::string &def)
{
    auto it = settings.find(key);
    return it == settings.end() ? def : it->second;
}

bool hasSetting(const SettingsMap &settings, const std::string &key)
{
    return settings.count(key) != 0;
}

int64_t readDecimal(const std::string &text)
{
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    // Accumulate as a negative number: its range holds the most negative
    // value, so both signs saturate correctly.
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        int digit = text[pos] - '0';
        if (saturated || value < (lowest + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        return negative ? lowest : std::numeric_limits<int64_t>::max();
    if (!negative)
        return value == lowest ? std::numeric_limits<int64_t>::max() : -value;
    return value;
}

int32_t readDecimal32(const std::string &text)
{
    int64_t value = readDecimal(text);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace morva
