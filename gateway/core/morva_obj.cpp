#include "core/morva_obj.h"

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

} // namespace morva
