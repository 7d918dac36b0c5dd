/*
 * Translates NATS results into platform codes, testing for an unavailable stream before a plain
 * timeout, so that the more telling JetStream error wins when both apply.
 */
#include "feed/nats_code.h"

#include "w6sys.h"

namespace w6::feed {

uint32_t codeOf(natsStatus s, jsErrCode jerr)
{
    if (s == NATS_OK)
        return W6ERR_OK;
    if (s == NATS_NO_RESPONDERS || jerr == JSClusterNotAvailErr || jerr == JSClusterNotLeaderErr ||
        jerr == JSStreamOfflineErr)
        return W6ERR_REPL_STREAM_UNAVAILABLE;
    if (s == NATS_TIMEOUT)
        return W6ERR_MQ_TIMEOUT;
    if (s == NATS_CONNECTION_CLOSED || s == NATS_NO_SERVER)
        return W6ERR_MQ_NOT_CONNECTED;
    return W6ERR_INTERNAL;
}

} // namespace w6::feed
