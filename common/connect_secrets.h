// What every program that opens a router connection does with its address
// and its secrets: names the application when the address does not, reads
// the password from a file without ever taking it from the command line,
// carries it as a settings value, and masks every secret before an address
// is shown.
#pragma once

#include "small_file.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace morva::common {

// The address with ";app_name=`app`" added when it names no application
// (the library refuses an address without one).
inline std::string withAppName(const std::string &url, std::string_view app)
{
    if (url.find("app_name=") != std::string::npos)
        return url;
    return url + ";app_name=" + std::string(app);
}

// The password in the first line of `path`, without the line end.  A
// password file is small; a larger one is a mistake (or /dev/zero).  False,
// with the reason in `error`, for a file that cannot be read, is too large,
// holds a zero byte or no password.
inline bool readPasswordFile(const std::string &path, std::string &password, std::string &error)
{
    constexpr size_t kLimit = 4096;
    std::string text;
    switch (readSmallFile(path, kLimit, text)) {
    case SmallFileRead::Unreadable:
        error = "cannot read the password file " + path;
        return false;
    case SmallFileRead::TooLarge:
        error = "the password file " + path + " is larger than 4096 bytes";
        return false;
    case SmallFileRead::Ok:
        break;
    }
    text = firstLine(text);
    if (text.find('\0') != std::string::npos) {
        error = "the password file " + path + " holds a zero byte";
        return false;
    }
    if (text.empty()) {
        error = "the password file " + path + " holds no password";
        return false;
    }
    password = text;
    return true;
}

// A program's password: from `passwordFile` when one is named, else from
// MORVA_PASSWORD, else empty.  False, with the reason, for a password file
// that cannot be used.
inline bool readPassword(const std::string &passwordFile, std::string &password, std::string &error)
{
    if (!passwordFile.empty())
        return readPasswordFile(passwordFile, password, error);
    const char *fromEnvironment = std::getenv("MORVA_PASSWORD");
    password = fromEnvironment != nullptr ? fromEnvironment : "";
    return true;
}

// A settings item's value as it is, or in double quotes when it holds ';'
// or begins with a quote; nothing when it needs quotes and holds a quote of
// its own, which a settings string cannot carry (its end would be read
// early).
inline std::optional<std::string> settingsValue(const std::string &value)
{
    bool needsQuotes = value.find(';') != std::string::npos || (!value.empty() && value.front() == '"');
    if (!needsQuotes)
        return value;
    if (value.find('"', 1) != std::string::npos)
        return std::nullopt;
    return "\"" + value + "\"";
}

namespace detail {

inline constexpr std::string_view kMask = "*****";

inline bool secretKey(std::string_view key)
{
    constexpr std::array<std::string_view, 5> kSecretKeys = {"local_pass", "PASSWORD", "password", "token",
                                                             "nkey_seed"};
    for (std::string_view secret : kSecretKeys)
        if (key == secret)
            return true;
    return false;
}

// "scheme://secret@host" and "scheme://user:secret@host": the secret masked.
inline std::string maskedAuthority(const std::string &head)
{
    size_t start = head.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t at = head.find('@', start);
    if (at == std::string::npos)
        return head;
    size_t colon = head.find(':', start);
    size_t secretStart = colon != std::string::npos && colon < at ? colon + 1 : start;
    return head.substr(0, secretStart) + std::string(kMask) + head.substr(at);
}

} // namespace detail

// The URL with the value of every secret key (local_pass, PASSWORD,
// password, token, nkey_seed) and the password or token of a
// "scheme://secret@host" replaced by "*****".
inline std::string maskedUrl(const std::string &url)
{
    size_t scheme = url.find("://");
    size_t items = url.find(';', scheme == std::string::npos ? 0 : scheme + 3);
    std::string out = detail::maskedAuthority(url.substr(0, items));
    if (items == std::string::npos)
        return out;
    // Items are key=value, separated by ';' outside double quotes.
    size_t pos = items;
    while (pos < url.size()) {
        out += ';';
        ++pos;
        size_t end = pos;
        for (bool quoted = false; end < url.size() && (quoted || url[end] != ';'); ++end)
            if (url[end] == '"')
                quoted = !quoted;
        std::string item = url.substr(pos, end - pos);
        size_t equals = item.find('=');
        if (equals != std::string::npos && detail::secretKey(std::string_view(item).substr(0, equals)))
            item = item.substr(0, equals + 1) + std::string(detail::kMask);
        out += item;
        pos = end;
    }
    return out;
}

} // namespace morva::common
