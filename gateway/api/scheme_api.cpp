// Exported scheme functions: descriptors that the client owns.
#include "core/environment.h"
#include "morva.h"
#include "owned_handles.h"
#include "scheme/scheme.h"
#include "w6sys.h"

namespace {

// How long the platform may take to fetch a scheme kept in the router.
constexpr uint32_t kSchemeFetchTimeoutMs = 5000;

} // namespace

extern "C" MV_API uint32_t mv_scheme_new(const char *url, mv_scheme_desc_t **scheme)
{
    try {
        if (!morva::Environment::current())
            return MV_ERR_INCORRECTSTATE;
        if (!url || !scheme)
            return MV_ERR_INVALIDARGUMENT;
        morva::OwnedScheme platform;
        if (W6SchemeCreateSchemeFromUrl(morva::Receiver(platform), url, nullptr, kSchemeFetchTimeoutMs, 0) != W6ERR_OK)
            return MV_ERR_INVALIDARGUMENT;
        // The client learns only that the descriptor could not be built.
        return morva::Scheme::make(platform.get(), scheme) == MV_ERR_OK ? MV_ERR_OK : MV_ERR_INTERNAL;
    } catch (...) {
        return MV_ERR_INTERNAL;
    }
}

extern "C" MV_API uint32_t mv_scheme_destroy(mv_scheme_desc_t *scheme)
{
    try {
        if (!morva::Environment::current())
            return MV_ERR_INCORRECTSTATE;
        return morva::Scheme::release(scheme);
    } catch (...) {
        return MV_ERR_INTERNAL;
    }
}
