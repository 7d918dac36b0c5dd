/*
 * Sets both ping options on a connection's options and returns the first failure.
 */
#include "mq/link_watch.h"

namespace w6::mq {

natsStatus watchLink(natsOptions *options)
{
    if (natsStatus s = natsOptions_SetPingInterval(options, kPingIntervalMs); s != NATS_OK)
        return s;
    return natsOptions_SetMaxPingsOut(options, kMaxPingsOut);
}

} // namespace w6::mq
