#include "mq/link_core.h"

namespace w6::mq {

void LinkCore::onDisconnected()
{
    if (userClosing_.load(std::memory_order_acquire))
        return;
    losses_.fetch_add(1, std::memory_order_acq_rel);
    // The client keeps the connection and re-establishes it: the local side
    // stays, the router link is in condition.
    setStatus(W6MQ_STATUS_CONNECTED | W6MQ_STATUS_CONDITION);
}

void LinkCore::onReconnected()
{
    if (userClosing_.load(std::memory_order_acquire))
        return;
    setStatus(W6MQ_STATUS_CONNECTED);
}

void LinkCore::onClosed()
{
    setStatus(userClosing_.load(std::memory_order_acquire) ? W6MQ_STATUS_CLOSED : W6MQ_STATUS_FAILED);
}

void LinkCore::onProbeAnswer(bool jetStreamUp)
{
    if (!jetStreamUp)
        return;
    // Only a live link goes up; a late answer must not override a loss.
    uint32_t expected = W6MQ_STATUS_CONNECTED;
    if (!status_.compare_exchange_strong(expected, W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP,
                                         std::memory_order_acq_rel))
        return;
    // Datastreams learn of a loss once the link is up again: a notice queued
    // while it is down could be pumped away unseen by a client that only
    // polls the status until the link comes back.
    uint64_t losses = losses_.load(std::memory_order_acquire);
    if (lossesTold_.exchange(losses, std::memory_order_acq_rel) != losses)
        queue_.pushMessage(Delivery{nullptr, kLinkTarget, 4, W6ERR_REPL_LINK_LOST}, false);
}

void LinkCore::watchConsumer(natsSubscription *sub, uint64_t target)
{
    std::lock_guard<std::mutex> guard(watchLock_);
    watched_.emplace_back(sub, target);
}

void LinkCore::unwatchConsumer(natsSubscription *sub)
{
    std::lock_guard<std::mutex> guard(watchLock_);
    std::erase_if(watched_, [sub](const auto &entry) { return entry.first == sub; });
}

void LinkCore::onAsyncError(natsSubscription *sub, natsStatus status)
{
    uint64_t target = 0;
    {
        std::lock_guard<std::mutex> guard(watchLock_);
        for (const auto &entry : watched_) {
            if (entry.first == sub)
                target = entry.second;
        }
    }
    // A slow consumer cannot happen (no pending limits); other reports of
    // other subscriptions are no datastream's business.
    if (target != 0 && sub != nullptr)
        queue_.pushMessage(Delivery{nullptr, target, kConsumerTrouble, static_cast<uint32_t>(status)}, false);
}

void HandedOut::release(void *self)
{
    auto *handout = static_cast<HandedOut *>(self);
    // Only the most recent handout can go back: nothing handed out after it
    // may come before it.
    if (handout->core->clearHandout(handout) && handout->target != 0 && !handout->dispatched)
        handout->core->queue().putBack(Delivery{handout->nats, handout->target, handout->event, handout->code});
    else
        handout->core->spent().add(handout->nats);
    delete handout;
}

} // namespace w6::mq
