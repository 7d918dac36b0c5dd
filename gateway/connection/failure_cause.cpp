/*
 * Maps platform codes to the codes clients see through one switch without state: W6ERR_MQ_TIMEOUT
 * becomes MV_ERR_TIMEOUT, while W6ERR_MQ_LOGIN_FAILED comes back unchanged.
 */
#include "connection/failure_cause.h"

#include "morva.h"
#include "w6sys.h"

namespace morva {

uint32_t libraryCodeOf(uint32_t platformCode)
{
    switch (platformCode) {
    case W6ERR_OK:
        return MV_ERR_OK;
    case W6ERR_INVALID_ARGUMENT:
    case W6ERR_MQ_BAD_CONNECT_STRING:
    case W6ERR_MQ_BAD_SERVICE:
    case W6ERR_SCHEME_BAD_URL:
        return MV_ERR_INVALIDARGUMENT;
    case W6ERR_MQ_TIMEOUT:
        return MV_ERR_TIMEOUT;
    case W6ERR_BAD_STATE:
    case W6ERR_REPL_BAD_STATE:
        return MV_ERR_INCORRECTSTATE;
    case W6ERR_MQ_NOT_CONNECTED:
    case W6ERR_MQ_CONNECT_FAILED:
    case W6ERR_MQ_LOGIN_FAILED:
    case W6ERR_MQ_TLS_REQUIRED:
    case W6ERR_MQ_PERMISSION_DENIED:
    case W6ERR_MQ_NO_RESPONDERS:
    case W6ERR_MQ_CONNECTION_LOST:
    case W6ERR_SCHEME_NOT_FOUND:
    case W6ERR_REPL_NO_STREAM:
    case W6ERR_REPL_STREAM_UNAVAILABLE:
    case W6ERR_REPL_SCHEME_MISMATCH:
    case W6ERR_REPL_BAD_RESUME:
        return platformCode;
    // A platform code that gets no case of its own ends up here and loses its cause, so a cause
    // that clients must tell apart has to be listed above.
    default:
        return MV_ERR_INTERNAL;
    }
}

} // namespace morva
