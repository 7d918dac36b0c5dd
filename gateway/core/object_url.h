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
// not fail the URL: the keys read before the fault are kept.  A port is read
// as decimal text and cut to its low 16 bits.
bool parseurl(const std::string &text, ObjectUrl &out);

} // namespace morva
