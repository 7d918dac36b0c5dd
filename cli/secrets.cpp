#include "secrets.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "failure.h"
#include "small_file.h"

namespace morva::cli {
namespace {

constexpr std::string_view kMask = "*****";
constexpr size_t kPasswordFileLimit = 4096;
constexpr std::array<std::string_view, 5> kSecretKeys = {"local_pass", "PASSWORD", "password", "token", "nkey_seed"};

bool secretKey(std::string_view key)
{
    for (std::string_view secret : kSecretKeys)
        if (key == secret)
            return true;
    return false;
}

// "scheme://secret@host" and "scheme://user:secret@host": the secret masked.
std::string maskedAuthority(const std::string &head)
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

// The settings item value: as it is, or in double quotes when it holds ';'
// or begins with a quote.  A value that needs quotes and holds a quote of its
// own cannot be carried: its end would be read early.
std::string itemValue(const std::string &name, const std::string &value)
{
    bool needsQuotes = value.find(';') != std::string::npos || (!value.empty() && value.front() == '"');
    if (!needsQuotes)
        return value;
    if (value.find('"', 1) != std::string::npos)
        throw Failure(kExitUsage, "the " + name + " holds both ';' and '\"', which a connect string cannot carry");
    return "\"" + value + "\"";
}

} // namespace

std::string maskedUrl(const std::string &url)
{
    size_t scheme = url.find("://");
    size_t items = url.find(';', scheme == std::string::npos ? 0 : scheme + 3);
    std::string out = maskedAuthority(url.substr(0, items));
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
        if (equals != std::string::npos && secretKey(std::string_view(item).substr(0, equals)))
            item = item.substr(0, equals + 1) + std::string(kMask);
        out += item;
        pos = end;
    }
    return out;
}

std::string readPasswordFile(const std::string &path)
{
    std::string text;
    switch (common::readSmallFile(path, kPasswordFileLimit, text)) {
    case common::SmallFileRead::Unreadable:
        throw Failure(kExitUsage, "--password-file: cannot read " + path);
    case common::SmallFileRead::TooLarge:
        throw Failure(kExitUsage, "--password-file: " + path + " is longer than " +
                                      std::to_string(kPasswordFileLimit) + " bytes");
    case common::SmallFileRead::Ok:
        break;
    }
    text = common::firstLine(text);
    if (text.find('\0') != std::string::npos)
        throw Failure(kExitUsage, "--password-file: " + path + " holds a zero byte");
    if (text.empty())
        throw Failure(kExitUsage, "--password-file: the first line of " + path + " is empty");
    return text;
}

std::string credentialSettings(const std::string &user, const std::string &passwordFile)
{
    std::string password;
    if (!passwordFile.empty())
        password = readPasswordFile(passwordFile);
    else if (const char *fromEnvironment = std::getenv("MORVA_PASSWORD"); fromEnvironment != nullptr)
        password = fromEnvironment;
    std::string settings;
    if (!user.empty())
        settings += "user=" + itemValue("user name", user) + ";";
    if (!password.empty())
        settings += "PASSWORD=" + itemValue("password", password) + ";";
    return settings;
}

} // namespace morva::cli
