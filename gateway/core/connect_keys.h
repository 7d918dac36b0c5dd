// The keys of the platform's connect string, as the library hands them on:
// those a connection URL carries through, and the check of the settings a
// client adds at open.
#pragma once

#include <string>
#include <string_view>

#include "core/settings.h"

namespace morva {

// TLS, credential and queue keys that a connection URL may carry, written
// into the connect string under the same name: "user", "tls", "tls_ca",
// "tls_cert", "tls_key", "creds", "nkey_seed", "queue_bytes".
bool isForwardedUrlKey(std::string_view key);

// Checks the keys of a connection URL: empty when each is one the
// connection reads (app_name, name, local_pass, timeout, local_timeout and
// the forwarded keys), else the reason, as for open's settings.
std::string urlSettingsFault(const SettingsMap &settings);

// Checks the settings text a client hands to open.  Empty when every key is
// one the platform reads; otherwise a reason fit for the log ("unknown
// connect setting 'tls_cafile'").  A misspelt key is refused rather than
// ignored: "tls_cafile=..." would otherwise connect in clear.
std::string openSettingsFault(const char *settings);

} // namespace morva
