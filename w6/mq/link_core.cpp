#include "mq/link_core.h"

namespace w6::mq {

void LinkCore::onDisconnected()
{
    if (userClosing_.load(std::memory_order_acquire))
        return;
    losses_.fetch_add(1, std::memory_order_acq_rel);
    // Before the notice: whoever handles it finds the link down, even when
    // it runs before the status word below moves.
    linkDown_.store(true, std::memory_order_release);
    // Every datastream hears of the loss now, not once the link is back: a
    // router that stays away must not leave its readers waiting in silence.
    // Queued before the status moves, so a pump that sees the link down
    // still finds the notice ahead of the answer that the link is lost; a
    // notice pumped away unseen is handed out again (HandedOut::release).
    queue_.pushMessage(Delivery{nullptr, kLinkTarget, 4, W6ERR_REPL_LINK_LOST}, false);
    // The client keeps the connection and re-establishes it: the local side
    // stays, the router link is in condition.
    setStatus(W6MQ_STATUS_CONNECTED | W6MQ_STATUS_CONDITION);
}

void LinkCore::onReconnected()
{
    if (userClosing_.load(std::memory_order_acquire))
        return;
    linkDown_.store(false, std::memory_order_release);
    setStatus(W6MQ_STATUS_CONNECTED);
}

void LinkCore::onClosed()
{
    setStatus(userClosing_.load(std::memory_order_acquire) ? W6MQ_STATUS_CLOSED : W6MQ_STATUS_FAILED);
}

void LinkCore::onProbeAnswer(bool jetStreamUp)
{
    probeAnswers_.fetch_add(1, std::memory_order_acq_rel);
    if (!jetStreamUp)
        return;
    // Only a live link goes up; a late answer must not override a loss.
    uint32_t expected = W6MQ_STATUS_CONNECTED;
    status_.compare_exchange_strong(expected, W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP,
                                    std::memory_order_acq_rel);
}

bool LinkCore::Watched::concerns(const PermissionViolation &violation) const
{
    if (violation.subscription)
        return violation.subject == deliverSubject;
    return violation.subject.starts_with(flowControlPrefix);
}

void LinkCore::tellDenied(const Watched &watched)
{
    queue_.pushMessage(Delivery{nullptr, watched.target, kConsumerTrouble, static_cast<uint32_t>(NATS_NOT_PERMITTED)},
                       false);
}

void LinkCore::watchConsumer(natsSubscription *sub, uint64_t target, const std::string &stream)
{
    const char *subject = natsSubscription_GetSubject(sub);
    Watched watched{sub, target, subject != nullptr ? subject : "", "$JS.FC." + stream + ".", };
    std::lock_guard<std::mutex> guard(watchLock_);
    if (deniedSubscription_ && watched.concerns(*deniedSubscription_))
        tellDenied(watched);
    watched_.push_back(std::move(watched));
}

void LinkCore::unwatchConsumer(natsSubscription *sub)
{
    std::lock_guard<std::mutex> guard(watchLock_);
    std::erase_if(watched_, [sub](const Watched &entry) { return entry.sub == sub; });
}

void LinkCore::onAsyncError(natsSubscription *sub, natsStatus status,
                            const std::optional<PermissionViolation> &violation)
{
    std::lock_guard<std::mutex> guard(watchLock_);
    if (sub == nullptr && status == NATS_NOT_PERMITTED && violation) {
        if (violation->subscription)
            deniedSubscription_ = violation;
        for (const Watched &watched : watched_) {
            if (watched.concerns(*violation))
                tellDenied(watched);
        }
        return;
    }
    // A slow consumer (the pending limits dropped a message) costs the
    // consumer like a gap; reports of other subscriptions are no
    // datastream's business.
    for (const Watched &watched : watched_) {
        if (sub != nullptr && watched.sub == sub)
            queue_.pushMessage(Delivery{nullptr, watched.target, kConsumerTrouble, static_cast<uint32_t>(status)},
                               false);
    }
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
