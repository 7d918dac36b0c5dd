// Object URLs: "<scheme>://<host>[:<port>][;<settings>]".
#pragma once

#include <cstdint>
#include <string>

#include "core/settings.h"

namespace morva {

struct ObjectUrl {
    std::string scheme;  // everything before the first "://"
    std::string host;    // may be empty
    uint16_t port = 0;   // 0 when the URL has none
    std::string params;  // everything after the first ';' behind "://"
    SettingsMap settings; // params parsed as a settings string

    // The value of a parameter, or the empty text when it is absent.
    std::string param(const std::string &key) const;
    bool hasParam(const std::string &key) const;
    // Exact, case-sensitive comparison of the scheme.
    bool isScheme(const std::string &name) const { return scheme == name; }
};

// False only when `text` has no "://".  Faults of the parameter settings do
// not fail the URL: the keys read before the fault are kept.  The port is
// the decimal text between ':' and the parameters (or a ',' before further
// servers of a list), 1 to 65535; anything else
// there (a larger number, text after the digits) gives port 0, which the
// connection refuses, rather than a number wrapped round to another port.
// A host in brackets is an IPv6 literal: "w6tcp://[::1]:4222" gives host
// "::1" and port 4222.
bool parseurl(const std::string &text, ObjectUrl &out);

} // namespace morva
