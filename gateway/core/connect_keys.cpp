#include "core/connect_keys.h"

#include <algorithm>
#include <array>

namespace morva {
namespace {

constexpr std::array<std::string_view, 8> kForwarded = {"user",     "tls",   "tls_ca",    "tls_cert",
                                                         "tls_key", "creds", "nkey_seed", "queue_bytes"};

// What the platform reads besides the forwarded keys.
constexpr std::array<std::string_view, 10> kPlatform = {"appName", "host",         "port",          "LRPCQ_port",
                                                         "timeout", "localTimeout", "maxReconnect",  "reconnectWait",
                                                         "servers", "PASSWORD"};

// What a connection URL holds besides the forwarded keys.
constexpr std::array<std::string_view, 5> kUrl = {"app_name", "name", "local_pass", "timeout", "local_timeout"};

// Key names come from the client; a long one is cut for the log.
constexpr size_t kShownKey = 64;

} // namespace

bool isForwardedUrlKey(std::string_view key)
{
    return std::find(kForwarded.begin(), kForwarded.end(), key) != kForwarded.end();
}

namespace {

template <size_t N>
std::string firstUnknown(const SettingsMap &items, const std::array<std::string_view, N> &known)
{
    for (const auto &item : items) {
        const std::string &key = item.first;
        if (key.empty() || isForwardedUrlKey(key) || std::find(known.begin(), known.end(), key) != known.end())
            continue;
        return "unknown connect setting '" + key.substr(0, kShownKey) + (key.size() > kShownKey ? "...'" : "'");
    }
    return {};
}

} // namespace

std::string urlSettingsFault(const SettingsMap &settings)
{
    return firstUnknown(settings, kUrl);
}

std::string openSettingsFault(const char *settings)
{
    if (settings == nullptr)
        return {};
    SettingsMap items;
    // An item without '=' could be a password typed in the wrong place: its
    // text is not shown.
    if (!parseSettings(settings, items))
        return "connect settings with an item that is not key=value, a repeated key or an open quote";
    return firstUnknown(items, kPlatform);
}

} // namespace morva
