/*
 * Cuts parameter text into items and finds items by name, ignoring the case of ASCII letters only.
 * SplitParams does the cutting; SelectParams calls it and then picks items by name, while
 * ParamValue expects a list that has already been cut. ObjectName and WithScheme work on the uncut
 * URL text instead. Nothing is kept between calls.
 */
#include "paramstrings.h"

#include <algorithm>

namespace glintor {
namespace {

bool isControl(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 31;
}

bool endsItem(char c, char separator)
{
    // The cast keeps bytes from 128 up, as in UTF-8 letters, from turning negative and passing for
    // control characters.
    return static_cast<unsigned char>(c) < 32 || c == separator;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads a quoted item starting at the opening quote; `pos` ends past the
// closing quote, or at the end of the text when there is none.
std::string takeQuoted(std::string_view text, size_t &pos)
{
    std::string item;
    ++pos;
    while (pos < text.size() && text[pos] != '\0') {
        if (text[pos] == '"') {
            if (pos + 1 < text.size() && text[pos + 1] == '"') {
                item += '"';
                pos += 2;
                continue;
            }
            ++pos;
            return item;
        }
        item += text[pos++];
    }
    return item;
}

} // namespace

bool SameText(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal never looks at where `b` ends.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string> SplitParams(std::string_view text, char separator)
{
    // Everything past a zero character is not part of the text.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    std::vector<std::string> items;
    size_t pos = 0;
    auto skipControls = [&] {
        while (pos < text.size() && isControl(text[pos]))
            ++pos;
    };
    skipControls();
    // Each round starts on a character that is no control. An unquoted item also ends at a control
    // character, so "a", a line feed and "b" give two items without any separator. Quotes protect
    // a separator only when they open the item.
    while (pos < text.size()) {
        std::string item;
        if (text[pos] == '"') {
            item = takeQuoted(text, pos);
        } else {
            const size_t start = pos;
            while (pos < text.size() && !endsItem(text[pos], separator))
                ++pos;
            item.assign(text.substr(start, pos - start));
        }
        std::erase(item, '"');
        items.push_back(std::move(item));
        skipControls();
        // Stepping over the separator adds nothing by itself: "a;" gives one item, while "a;;b"
        // gives "a", an empty item and "b".
        if (pos < text.size() && text[pos] == separator) {
            ++pos;
            skipControls();
        }
    }
    return items;
}

std::string SelectParams(std::string_view text, const std::vector<std::string> &names)
{
    const std::vector<std::string> items = SplitParams(text, ';');
    std::string result;
    bool first = true;
    for (const std::string &name : names) {
        // The "=" belongs to the prefix so that the name "mode" does not pick up "model=1".
        const std::string withEquals = name + "=";
        for (const std::string &item : items) {
            if (!StartsWithText(item, withEquals) && !SameText(item, name))
                continue;
            if (!first)
                result += ';';
            result += item;
            first = false;
        }
    }
    return result;
}

std::string ParamValue(const std::vector<std::string> &items, std::string_view name)
{
    for (const std::string &item : items) {
        const size_t eq = item.find('=');
        // Only the first "=" divides name and value, so "a=b=c" gives "b=c" for "a". An item
        // without "=" is passed over.
        if (eq != std::string::npos && SameText(std::string_view(item).substr(0, eq), name))
            return item.substr(eq + 1);
    }
    return {};
}

std::string ObjectName(std::string_view url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return std::string(url);
    const std::string_view rest = url.substr(scheme + 3);
    return std::string(rest.substr(0, rest.find(';')));
}

std::string WithScheme(std::string_view text, std::string_view scheme)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // A scheme ends at the first "://" that stands before any parameter.
    const size_t mark = text.find("://");
    if (scheme.empty() || (mark != std::string_view::npos && mark < text.find(';')))
        return std::string(text);
    return std::string(scheme) + std::string(text);
}

} // namespace glintor
