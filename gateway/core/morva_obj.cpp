/*
 * Parses the URL an object's init receives, takes the object's name from it and holds it against
 * the class's rule, logging each refusal.
 */
#include "core/morva_obj.h"

#include "morva.h"

namespace morva {

bool MorvaObj::parseInitUrl(const char *url, ObjectUrl &parsed)
{
    if (url == nullptr || !parseurl(url, parsed)) {
        logError("init: parseurl failed.");
        return false;
    }
    if (std::string name = parsed.param("name"); !name.empty())
        setName(std::move(name));
    return true;
}

uint32_t MorvaObj::parseInitUrl(const char *url, const InitUrlRule &rule, ObjectUrl &parsed)
{
    if (!parseInitUrl(url, parsed))
        return MV_ERR_INVALIDARGUMENT;
    // The host is checked before the scheme, so a URL that fails both gets MV_ERR_INVALIDARGUMENT.
    if (rule.hostEmpty != nullptr && parsed.host.empty()) {
        logError("%s", rule.hostEmpty);
        return MV_ERR_INVALIDARGUMENT;
    }
    if (!parsed.isScheme(rule.scheme)) {
        logError("%s", rule.wrongScheme);
        return MV_ERR_UNSUPPORTED;
    }
    return MV_ERR_OK;
}

} // namespace morva
