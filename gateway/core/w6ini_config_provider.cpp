/*
 * Walks an ini file with two nested platform enumerations and hands each pair to a callback. open
 * picks the handle that browse walks, and close gives back only a handle that open obtained
 * itself, never the process ini.
 */
#include "core/w6ini_config_provider.h"

#include <string>

#include "core/object_url.h"

namespace morva {
namespace {

struct Walk {
    W6HINI ini;
    IKVCallback *callback;
};

// The walk never stops early: every key of every section is offered.
int onKey(const char *section, const char *key, const char *value, void *context)
{
    auto *walk = static_cast<Walk *>(context);
    std::string fullKey = std::string(section) + "." + key;
    // The joined key is a local string, so the callback may use the pointer only during the call.
    walk->callback->onKeyValue(fullKey.c_str(), value);
    return 0;
}

int onSection(const char *section, void *context)
{
    auto *walk = static_cast<Walk *>(context);
    W6IniCustEnumKeys(walk->ini, section, onKey, context);
    return 0;
}

} // namespace

uint32_t W6INIConfigProvider::open(const char *url)
{
    if (url == nullptr || *url == '\0') {
        ini_ = W6INI_PROCESS;
        ownsFile_ = false;
        return MV_ERR_OK;
    }
    ObjectUrl parsed;
    if (!parseurl(url, parsed)) {
        logError("ini: property parse failed.");
        return MV_ERR_INVALIDARGUMENT;
    }
    // A local handle leaves the members as they were when the file cannot be opened.
    W6HINI ini = 0;
    if (W6IniCustOpen(&ini, parsed.param("file").c_str()) != W6ERR_OK)
        return MV_ERR_INVALIDARGUMENT;
    ini_ = ini;
    ownsFile_ = true;
    return MV_ERR_OK;
}

uint32_t W6INIConfigProvider::close()
{
    if (!ownsFile_)
        return MV_ERR_OK;
    if (ini_ != 0) {
        // A failed close keeps the handle, so a later close or the destructor tries again.
        if (W6IniCustClose(ini_) != W6ERR_OK)
            return MV_ERR_INTERNAL;
        ini_ = 0;
    }
    return MV_ERR_OK;
}

uint32_t W6INIConfigProvider::browse(IKVCallback &callback)
{
    Walk walk{ini_, &callback};
    W6IniCustEnumSections(ini_, onSection, &walk);
    return MV_ERR_OK;
}

} // namespace morva
