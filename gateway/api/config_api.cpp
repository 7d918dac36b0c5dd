// The configuration functions.
#include "api/api_calls.h"
#include "core/object_url.h"
#include "core/w6ini_config_provider.h"

using namespace morva;

namespace {

// The configuration of the open environment, or null.
Configuration *configuration()
{
    // Looked up afresh on each call and never cached here, so every caller must test for null
    // before use.
    Environment *environment = Environment::current();
    return environment != nullptr ? &environment->configuration() : nullptr;
}

// A null or malformed URL is refused with MV_ERR_INVALIDARGUMENT, but the null test comes before
// the state test and the parse after it. With no environment open, a malformed URL therefore gives
// MV_ERR_INCORRECTSTATE.
uint32_t configure(const char *url)
{
    if (url == nullptr)
        return MV_ERR_INVALIDARGUMENT;
    Configuration *store = configuration();
    if (store == nullptr)
        return MV_ERR_INCORRECTSTATE;
    ObjectUrl parsed;
    if (!parseurl(url, parsed))
        return MV_ERR_INVALIDARGUMENT;
    // A URL that parses but has another scheme is MV_ERR_UNSUPPORTED, so a client can tell it from
    // a malformed one.
    if (!parsed.isScheme("w6ini"))
        return MV_ERR_UNSUPPORTED;
    W6INIConfigProvider provider;
    // The provider gets the original text; the parsed form serves only for the scheme check above.
    uint32_t code = provider.open(url);
    if (code != MV_ERR_OK)
        return code;
    // The result of the load is kept across the close, so a failed load still closes the provider
    // and its own code is what the client sees.
    code = store->load(provider);
    // A failing close after the load does not undo what was loaded.
    provider.close();
    return code;
}

// A null buffer is not refused here: it goes on to the store as it came, as does a null def, which
// is what mv_config_get passes.
uint32_t getValue(const char *key, char *buffer, uint32_t *size, const char *def)
{
    if (key == nullptr || size == nullptr)
        return MV_ERR_INVALIDARGUMENT;
    Configuration *store = configuration();
    if (store == nullptr)
        return MV_ERR_INCORRECTSTATE;
    return store->get(key, buffer, size, def);
}

uint32_t browse(const char *pattern, mv_config_callback_t callback, void *userData, const char *def)
{
    if (pattern == nullptr || callback == nullptr)
        return MV_ERR_INVALIDARGUMENT;
    Configuration *store = configuration();
    if (store == nullptr)
        return MV_ERR_INCORRECTSTATE;
    return store->browse(pattern, callback, userData, def);
}

} // namespace

extern "C" {

MV_API uint32_t mv_configure(const char *url)
{
    return api::guarded([&] { return configure(url); });
}

MV_API uint32_t mv_config_get(const char *key, char *buffer, uint32_t *size)
{
    return api::guarded([&] { return getValue(key, buffer, size, nullptr); });
}

MV_API uint32_t mv_config_getdefault(const char *key, char *buffer, uint32_t *size, const char *def)
{
    return api::guarded([&] { return getValue(key, buffer, size, def); });
}

// The flags have no effect. An empty value is accepted, since only null pointers are refused.
MV_API uint32_t mv_config_put(const char *key, const char *value, uint32_t /*flags*/)
{
    return api::guarded([&] {
        if (key == nullptr || value == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        Configuration *store = configuration();
        if (store == nullptr)
            return MV_ERR_INCORRECTSTATE;
        store->put(key, value);
        return MV_ERR_OK;
    });
}

MV_API uint32_t mv_config_browse(const char *pattern, mv_config_callback_t callback, void *user_data)
{
    return api::guarded([&] { return browse(pattern, callback, user_data, nullptr); });
}

MV_API uint32_t mv_config_browsedefault(const char *pattern, mv_config_callback_t callback, void *user_data,
                                        const char *def)
{
    return api::guarded([&] { return browse(pattern, callback, user_data, def); });
}

} // extern "C"
