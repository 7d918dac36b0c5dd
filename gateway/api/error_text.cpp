// mv_err_getstr: the library's texts for its own codes, the platform's for the rest.
#include "morva.h"
#include "w6sys.h"

// The listed codes return string literals, which the caller must not free. Every other value,
// MV_ERR_OK included, goes to the platform's lookup, so a new library code needs its own case
// here.
extern "C" MV_API const char *mv_err_getstr(uint32_t code)
{
    switch (code) {
    case MV_ERR_INTERNAL: return "MV:INTERNAL";
    case MV_ERR_INVALIDARGUMENT: return "MV:INVALIDARGUMENT";
    case MV_ERR_UNSUPPORTED: return "MV:UNSUPPORTED";
    case MV_ERR_TIMEOUT: return "MV:TIMEOUT";
    case MV_ERR_MORE: return "MV:MORE";
    case MV_ERR_INCORRECTSTATE: return "MV:INCORRECTSTATE";
    case MV_ERR_DUPLICATEID: return "MV:DUPLICATEID";
    case MV_ERR_BUFFERTOOSMALL: return "MV:BUFFERTOOSMALL";
    case MV_ERR_OVERFLOW: return "MV:OVERFLOW";
    case MV_ERR_UNDERFLOW: return "MV:UNDERFLOW";
    default: return W6ErrGetDescrStr(code);
    }
}
