/*
 * Turns the library's result codes into LibraryError, and failure kinds into the names Python
 * receives. A time-out gets a kind of its own, so callers can tell it apart without comparing
 * codes; the code travels along either way.
 */
#include "library_error.h"

#include <morva.h>

namespace morva::python {

void check(uint32_t code, const std::string &what)
{
    if (code == MV_ERR_OK)
        return;
    throw LibraryError(code == MV_ERR_TIMEOUT ? FailureKind::Timeout : FailureKind::Code, code,
                       what + ": " + mv_err_getstr(code));
}

const char *kindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Code: return "code";
    case FailureKind::NotFound: return "not_found";
    case FailureKind::Timeout: return "timeout";
    case FailureKind::Closed: return "closed";
    case FailureKind::Rejected: return "rejected";
    case FailureKind::BadValue: return "bad_value";
    case FailureKind::Unreachable: return "unreachable";
    }
    return "code";
}

} // namespace morva::python
