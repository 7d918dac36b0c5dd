// The line walk shared by the ini files and the ini form of schemes: what
// a line is and which lines carry nothing.  What a line means (section,
// key, or a mistake) stays with each reader.
#pragma once

#include <cstddef>
#include <string_view>

namespace w6 {

// `text` without the characters of `blanks` at both ends.
inline std::string_view trimmedOf(std::string_view text, std::string_view blanks)
{
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Calls visit(number, line) for every line that carries something: a
// leading UTF-8 byte order mark is dropped, lines end at '\n' (a '\r'
// before it is dropped), each is trimmed of `blanks`, and empty lines and
// comments (';' or '#' first) are skipped.  `number` counts from 1 over
// every line.  A visit that answers false ends the walk, which then answers
// false.
template <class Visit>
bool forEachIniLine(std::string_view text, std::string_view blanks, Visit &&visit)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string_view line = trimmedOf(raw, blanks);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (!visit(number, line))
            return false;
    }
    return true;
}

} // namespace w6
