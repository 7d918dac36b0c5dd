// Reads files that are small by nature (a password, a resume state): a
// larger one is a mistake, or /dev/zero, and must fail at once rather than
// fill the memory.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace morva::common {

enum class SmallFileRead { Ok, Unreadable, TooLarge };

// Reads at most `limit` bytes of `path` into `text`.
inline SmallFileRead readSmallFile(const std::string &path, size_t limit, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return SmallFileRead::Unreadable;
    text.assign(limit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text.size() > limit ? SmallFileRead::TooLarge : SmallFileRead::Ok;
}

// The first line of a text, without its line end: a password file's password.
inline std::string firstLine(std::string_view text)
{
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

} // namespace morva::common
