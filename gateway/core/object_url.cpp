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

bool parseurl(const std::string &text, ObjectUrl &out)
{
    out = ObjectUrl();
    size_t separator = text.find("://");
    if (separator == std::string::npos)
        return false;
    out.scheme = text.substr(0, separator);
    std::string rest = text.substr(separator + 3);

    size_t colon = rest.find(':');
    size_t semicolon = rest.find(';');
    // A ':' behind the first ';' belongs to the parameters ("name=a:b").
    if (colon != std::string::npos && (semicolon == std::string::npos || colon < semicolon)) {
        out.host = rest.substr(0, colon);
        // Reading stops at the first character that is not a digit.
        out.port = static_cast<uint16_t>(readDecimal(rest.substr(colon + 1)));
    } else {
        out.host = rest.substr(0, semicolon);
    }
    if (semicolon != std::string::npos) {
        out.params = rest.substr(semicolon + 1);
        parseSettings(out.params, out.settings);
    }
    return true;
}

} // namespace morva
