#include "core/object_url.h"

namespace morva {

std::string ObjectUrl::param(const std::string &key) const
{
    return settingOr(settings, key, std::string());
}

bool ObjectUrl::hasParam(const std::string &key) const
{
    return hasSetting(settings, key);
}

namespace {

// The whole text up to the parameters must be the port's digits: a port
// above 65535 or with anything after it is no port (0), never another one.
uint16_t readPort(const std::string &text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    int64_t port = readDecimal(text);
    return port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

} // namespace

bool parseurl(const std::string &text, ObjectUrl &out)
{
    out = ObjectUrl();
    size_t separator = text.find("://");
    if (separator == std::string::npos)
        return false;
    out.scheme = text.substr(0, separator);
    std::string rest = text.substr(separator + 3);

    size_t semicolon = rest.find(';');
    // An IPv6 literal is written in brackets; its colons are no port's.
    size_t hostEnd = 0;
    if (size_t close = rest.find(']'); !rest.empty() && rest.front() == '[' && close != std::string::npos &&
                                         (semicolon == std::string::npos || close < semicolon))
        hostEnd = close + 1;
    size_t colon = rest.find(':', hostEnd);
    // A ':' behind the first ';' belongs to the parameters ("name=a:b").
    if (colon != std::string::npos && (semicolon == std::string::npos || colon < semicolon)) {
        out.host = rest.substr(0, colon);
        // A ',' ends it too: more servers follow, which the connection reads.
        std::string port = rest.substr(colon + 1, semicolon == std::string::npos ? std::string::npos
                                                                                  : semicolon - colon - 1);
        out.port = readPort(port.substr(0, port.find(',')));
    } else {
        out.host = rest.substr(0, semicolon);
    }
    if (hostEnd != 0 && out.host.size() == hostEnd)
        out.host = out.host.substr(1, hostEnd - 2);
    if (semicolon != std::string::npos) {
        out.params = rest.substr(semicolon + 1);
        parseSettings(out.params, out.settings);
    }
    return true;
}

} // namespace morva
