#include "connection/connection_settings.h"

#include <algorithm>
#include <string_view>

#include "connection/server_list.h"
#include "core/connect_keys.h"
#include "core/object_url.h"
#include "core/secret_mask.h"
#include "core/settings.h"

namespace morva {
namespace {

// The platform reads the connect string as settings items: a value ends at
// the next ';' unless it starts with a double quote, and then it ends at the
// next quote.  So a value holding ';' (or starting with a quote) goes in
// quotes, and one that would need quotes while holding a quote of its own
// cannot be written at all: its text would end early and the rest would be
// read as items of their own (another host, another password).
bool needsQuotes(const std::string &value)
{
    return value.find(';') != std::string::npos || (!value.empty() && value.front() == '"');
}

bool carried(const std::string &value)
{
    return !needsQuotes(value) || value.find('"') == std::string::npos;
}

std::string itemValue(const std::string &value)
{
    return needsQuotes(value) ? "\"" + value + "\"" : value;
}

} // namespace

ConnectionSettings ConnectionSettings::fromUrl(const ObjectUrl &url)
{
    ConnectionSettings settings;
    settings.protocol = url.isScheme("w6tcp") ? MV_CONN_KIND_W6TCP : MV_CONN_KIND_W6LRPCQ;
    settings.appName = settingOr(url.settings, "app_name", "app");
    settings.host = url.host;
    settings.port = url.port;
    settings.localPassword = settingOr(url.settings, "local_pass", "");
    settings.timeout = readDecimal32(settingOr(url.settings, "timeout", "2000"));
    settings.localTimeout = readDecimal32(settingOr(url.settings, "local_timeout", "500"));
    for (const auto &item : url.settings) {
        if (isForwardedUrlKey(item.first))
            settings.forwarded.insert(item);
    }
    return settings;
}

std::string ConnectionSettings::connectString(const char *extra) const
{
    std::string text = "appName=" + itemValue(appName) + ";host=" + itemValue(host) + ";" +
                       (protocol == MV_CONN_KIND_W6LRPCQ ? "LRPCQ_port" : "port") + "=" + std::to_string(port) +
                       ";timeout=" + std::to_string(timeout) + ";localTimeout=" + std::to_string(localTimeout);
    if (!servers.empty())
        text += ";servers=" + servers;
    if (!localPassword.empty())
        text += ";PASSWORD=" + itemValue(localPassword);
    for (const auto &item : forwarded)
        text += ";" + item.first + "=" + itemValue(item.second);
    text += ";";
    if (extra != nullptr)
        text += extra;
    return text;
}

bool ConnectionSettings::fitsConnectString() const
{
    return carried(appName) && carried(host) && carried(localPassword) &&
           std::all_of(forwarded.begin(), forwarded.end(), [](const auto &item) { return carried(item.second); });
}

std::string maskedUrl(const std::string &url)
{
    return maskSecrets(url);
}

} // namespace morva
