#include "failure.h"

#include <cstdio>

#include <morva.h>

namespace morva::cli {
namespace {

// Platform codes a stream's close message carries as its reason.  The header
// passes platform codes through unchanged without naming them; these are the
// ones after which opening the stream again cannot succeed.
constexpr uint32_t kNoSuchStream = 0xA001u;
constexpr uint32_t kSchemeMismatch = 0xA003u;
constexpr uint32_t kBadResumeState = 0xA004u;
constexpr uint32_t kNoSuchTable = 0x8008u;

} // namespace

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

CloseCause closeCause(uint32_t reason)
{
    switch (reason) {
    case kNoSuchStream:
    case kNoSuchTable: return {kExitNotFound, true, resultText(reason)};
    case kSchemeMismatch:
    case kBadResumeState: return {kExitFailed, true, resultText(reason)};
    default: return {kExitFailed, false, resultText(reason)};
    }
}

} // namespace morva::cli
