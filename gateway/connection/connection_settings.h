// The settings of a router connection as its URL gives them, and the connect
// string the platform is handed at open.
#pragma once

#include <cstdint>
#include <string>

#include "core/settings.h"
#include "morva.h"

namespace morva {

struct ObjectUrl;

struct ConnectionSettings {
    uint32_t protocol = 0; // MV_CONN_KIND_W6TCP or MV_CONN_KIND_W6LRPCQ
    std::string appName;
    std::string host;
    uint16_t port = 0;
    std::string servers; // "h1:p1,h2:p2,..." when the URL names several servers
    std::string localPassword;
    int32_t timeout = 0;      // ms
    int32_t localTimeout = 0; // ms
    // TLS, credential and queue items of the URL, handed on by name
    // (core/connect_keys.h).
    SettingsMap forwarded;

    // Takes the values of a URL that passed the connection's checks.
    static ConnectionSettings fromUrl(const ObjectUrl &url);

    // "appName=..;host=..;port=..;timeout=..;localTimeout=..[;servers=..][;PASSWORD=..];<extra>".
    // A null extra text counts as empty.  The app name and the password are
    // quoted when they hold ';' or start with a double quote.
    std::string connectString(const char *extra) const;
    // False when the app name, the host or the password needs quotes and
    // holds a double quote too: no connect string carries it unchanged.
    bool fitsConnectString() const;
};

// The URL text as it may be logged: the value of every `local_pass` item is
// replaced, so that a password never reaches a log.
std::string maskedUrl(const std::string &url);

} // namespace morva
