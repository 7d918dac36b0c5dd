#include "failure.h"

#include <cstdio>

#include <morva.h>

namespace morva::cli {

std::string resultText(uint32_t code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(code));
    return std::string(mv_err_getstr(code)) + " (" + hex + ")";
}

void check(uint32_t code, const std::string &what)
{
    if (code == MV_ERR_TIMEOUT)
        throw Failure(kExitTimeout, what + ": " + resultText(code));
    if (code != MV_ERR_OK)
        throw Failure(kExitFailed, what + ": " + resultText(code));
}

} // namespace morva::cli
