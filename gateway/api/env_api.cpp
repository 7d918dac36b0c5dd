// mv_env_open / mv_env_close.
#include "api/api_calls.h"

using namespace morva;

extern "C" {

MV_API uint32_t mv_env_open(const char *settings)
{
    // Settings are passed on unchecked, null included; an exception during opening comes back as
    // MV_ERR_INTERNAL.
    return api::guarded([&] { return Environment::open(settings); });
}

MV_API uint32_t mv_env_close(void)
{
    return api::guarded([] { return Environment::close(); });
}

} // extern "C"
