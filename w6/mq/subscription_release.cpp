#include "mq/subscription_release.h"

namespace w6::mq {

bool unsubscribeForRelease(natsConnection *nc, natsSubscription *sub, int64_t timeoutMs)
{
    natsSubscription_Unsubscribe(sub);
    return natsConnection_IsClosed(nc) || natsConnection_FlushTimeout(nc, timeoutMs) == NATS_OK;
}

void drainAndRelease(natsSubscription *sub, int64_t timeoutMs)
{
    if (sub == nullptr)
        return;
    // A drain refused because the subscription or its connection is closed
    // already leaves nothing for the read loop to deliver.
    if (natsSubscription_Drain(sub) == NATS_OK && natsSubscription_WaitForDrainCompletion(sub, timeoutMs) != NATS_OK)
        return;
    natsSubscription_Destroy(sub);
}

} // namespace w6::mq
