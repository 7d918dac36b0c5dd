/*
 * Keeps deliveries and replies apart and gives the pumping thread what came first. Pushed
 * deliveries gather in incoming_ until popMessage swaps them into batch_ and hands them out by
 * index; a delivery put back goes ahead of both. Replies stay in their own list: popMessage only
 * reports that one waits, and takeReply fetches it. Messages still queued at close, or pushed
 * later, are destroyed here, while popped ones belong to their taker.
 */
#include "mq/inbound_queue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace w6::mq {

InboundQueue::InboundQueue(uint64_t roomBytes) : roomBytes_(roomBytes) {}

uint64_t InboundQueue::weight(const Delivery &delivery)
{
    if (delivery.msg == nullptr)
        return kItemCost;
    const char *subject = natsMsg_GetSubject(delivery.msg);
    // A 1000-byte body under a 20-character subject weighs 256 + 1000 + 20 = 1276.
    return kItemCost + static_cast<uint64_t>(natsMsg_GetDataLength(delivery.msg)) +
           (subject != nullptr ? std::strlen(subject) : 0);
}

void InboundQueue::wakeProducers(bool anyWaiting)
{
    // The caller reads the waiting count under the lock and calls this after releasing it. All are
    // woken because their items differ in size: a single wake-up could reach one that still does
    // not fit.
    if (anyWaiting)
        producerWake_.notify_all();
}

InboundQueue::~InboundQueue()
{
    close();
}

void InboundQueue::destroy(std::vector<Delivery> &items, size_t from)
{
    for (size_t i = from; i < items.size(); ++i)
        natsMsg_Destroy(items[i].msg);
    items.clear();
}

void InboundQueue::pushMessage(const Delivery &delivery, bool mayWait)
{
    uint64_t bytes = weight(delivery);
    std::unique_lock<std::mutex> guard(lock_);
    // With room for 1000 and 600 queued, an item of 500 waits. An empty queue admits an item of
    // any size, otherwise one larger than the room would wait forever.
    if (mayWait && !closed_ && !hasRoom(bytes)) {
        ++producersWaiting_;
        producerWake_.wait(guard, [&] { return closed_ || hasRoom(bytes); });
        --producersWaiting_;
    }
    // Checked after the wait as well, since close() also ends it.
    if (closed_) {
        guard.unlock();
        natsMsg_Destroy(delivery.msg);
        return;
    }
    incoming_.push_back(delivery);
    incomingBytes_ += bytes;
    bool wake = std::exchange(consumerWaiting_, false);
    guard.unlock();
    if (wake)
        consumerWake_.notify_one();
}

size_t InboundQueue::queuedReplies()
{
    std::lock_guard<std::mutex> guard(lock_);
    return replies_.size();
}

void InboundQueue::pushReply(const ReplyArrival &reply)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (closed_) {
        guard.unlock();
        natsMsg_Destroy(reply.msg);
        return;
    }
    replies_.push_back(reply);
    repliesQueued_.store(true, std::memory_order_release);
    bool wake = std::exchange(consumerWaiting_, false);
    guard.unlock();
    if (wake)
        consumerWake_.notify_one();
}

void InboundQueue::putBack(const Delivery &delivery)
{
    std::unique_lock<std::mutex> guard(lock_);
    // Only the delivery popped last comes back, and before anything else is
    // popped: the slot is free.  Were it not, the older one would be lost.
    if (closed_ || returned_) {
        guard.unlock();
        natsMsg_Destroy(delivery.msg);
        return;
    }
    // Not weighed against the room, so putting back never waits.
    returned_ = delivery;
    returnedQueued_.store(true, std::memory_order_release);
    bool wake = std::exchange(consumerWaiting_, false);
    guard.unlock();
    if (wake)
        consumerWake_.notify_one();
}

bool InboundQueue::takeReturned(Delivery &out)
{
    if (!returned_)
        return false;
    out = *returned_;
    returned_.reset();
    returnedQueued_.store(false, std::memory_order_release);
    return true;
}

bool InboundQueue::takeReply(ReplyArrival &out)
{
    if (!repliesQueued_.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    // close() may have emptied the list since the flag was read.
    if (replies_.empty())
        return false;
    out = replies_.front();
    replies_.erase(replies_.begin());
    repliesQueued_.store(!replies_.empty(), std::memory_order_release);
    return true;
}

InboundQueue::Wait InboundQueue::popMessage(Delivery &out, std::chrono::steady_clock::time_point deadline)
{
    // Looked at before the batch, because the rest of that batch was queued behind the returned
    // delivery.
    if (returnedQueued_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(lock_);
        if (takeReturned(out))
            return Wait::Message;
    }
    if (batchNext_ < batch_.size()) {
        out = batch_[batchNext_++];
        return Wait::Message;
    }
    // These entries were all handed out, so only the pointers go. The emptied storage becomes
    // incoming_ at the next swap.
    batch_.clear();
    batchNext_ = 0;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (closed_)
            return Wait::Closed;
        if (takeReturned(out))
            return Wait::Message;
        if (!incoming_.empty()) {
            bool waiting = producersWaiting_ != 0;
            batch_.swap(incoming_);
            incomingBytes_ = 0;
            guard.unlock();
            wakeProducers(waiting);
            out = batch_[batchNext_++];
            return Wait::Message;
        }
        if (!replies_.empty())
            return Wait::Reply;
        // Tested last, so a deadline already past still yields whatever is queued and turns the
        // call into a poll.
        if (std::chrono::steady_clock::now() >= deadline)
            return Wait::Nothing;
        consumerWaiting_ = true;
        consumerWake_.wait_until(guard, deadline);
        // After a timeout or a spurious wake-up no producer has cleared the flag; left set, it
        // would cost the next one a needless notify.
        consumerWaiting_ = false;
    }
}

void InboundQueue::close()
{
    // Swapped out under the lock and destroyed after it, so waiting threads are not held up by the
    // frees.
    std::vector<Delivery> incoming;
    std::vector<ReplyArrival> replies;
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
        incoming.swap(incoming_);
        incomingBytes_ = 0;
        if (returned_)
            incoming.push_back(*returned_);
        returned_.reset();
        returnedQueued_.store(false, std::memory_order_release);
        replies.swap(replies_);
        repliesQueued_.store(false, std::memory_order_release);
    }
    producerWake_.notify_all();
    consumerWake_.notify_all();
    destroy(incoming, 0);
    for (ReplyArrival &reply : replies)
        natsMsg_Destroy(reply.msg);
    // Starts at batchNext_, as earlier entries belong to their takers and would be freed twice.
    // batch_ has no lock, so close() must not run while another thread pops.
    destroy(batch_, batchNext_);
    batchNext_ = 0;
}

void InboundQueue::discardTarget(uint64_t target)
{
    auto drop = [target](std::vector<Delivery> &items, size_t from) {
        // A partition, unlike remove_if, leaves the dropped deliveries intact behind `keep`, so
        // their messages can still be destroyed. Being stable, it keeps the other targets' order.
        auto keep = std::stable_partition(items.begin() + static_cast<std::ptrdiff_t>(from), items.end(),
                                          [target](const Delivery &d) { return d.target != target; });
        for (auto it = keep; it != items.end(); ++it)
            natsMsg_Destroy(it->msg);
        items.erase(keep, items.end());
    };
    // Touches batch_ without the lock, which ties this method to the pumping thread.
    drop(batch_, batchNext_);
    bool waiting = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        waiting = producersWaiting_ != 0;
        drop(incoming_, 0);
        incomingBytes_ = 0;
        for (const Delivery &d : incoming_)
            incomingBytes_ += weight(d);
        if (returned_ && returned_->target == target) {
            natsMsg_Destroy(returned_->msg);
            returned_.reset();
            returnedQueued_.store(false, std::memory_order_release);
        }
    }
    wakeProducers(waiting);
}

} // namespace w6::mq
