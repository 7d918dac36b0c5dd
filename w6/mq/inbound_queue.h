// What arrives on a connection, handed from the client library's threads to
// the one thread that pumps W6MQGetMsg.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <nats/nats.h>

namespace w6::mq {

// One queued item: a message from the server (owned), or an event made by
// the platform itself (msg null).  `target` names the datastream it belongs
// to (0: none).
struct Delivery {
    natsMsg *msg = nullptr;
    uint64_t target = 0;
    int32_t event = 0;
    uint32_t code = 0;
};

// A reply (or a no-responders status) to the pending send `id`.
struct ReplyArrival {
    natsMsg *msg = nullptr;
    uint64_t id = 0;
};

// Producers push under a mutex; the consumer swaps the whole batch out under
// the mutex and then pops without it, so a flowing stream costs the pumping
// thread one lock per batch, not per message, and reuses the batch storage.
// A producer wakes the consumer only when it sleeps, once per sleep (the
// producers that follow before it runs need not), and after letting go of
// the mutex, so the woken thread does not block on it at once.
// Producers block while the batch waiting for the consumer holds its room in
// bytes (bodies and subjects, and a fixed cost per item), which holds the
// server back through the client's flow control instead of letting memory
// grow without bound: at most the room waits, plus the batch the consumer
// works through, plus one item larger than the room.  A count would not do:
// 65,536 messages of 1 MiB are 64 GiB.
class InboundQueue {
public:
    enum class Wait { Message, Reply, Nothing, Closed };

    // What one queued item costs besides its body and subject.
    static constexpr size_t kItemCost = 256;

    explicit InboundQueue(uint64_t roomBytes);
    ~InboundQueue();
    InboundQueue(const InboundQueue &) = delete;
    InboundQueue &operator=(const InboundQueue &) = delete;

    // Any thread.  Takes ownership of the message; after close() it is destroyed.
    // The pumping thread itself must not wait for room (it is the one that
    // makes room) and passes `mayWait` false.
    void pushMessage(const Delivery &delivery, bool mayWait = true);
    void pushReply(const ReplyArrival &reply);
    // Any thread.  Puts the delivery popped last back in front of everything
    // queued, to be popped again first: its taker freed it unused.  Takes
    // ownership of the message as pushMessage does.
    void putBack(const Delivery &delivery);

    // Pumping thread only.  Takes the earliest arrived reply; false when
    // there is none.  One at a time, so that a reply callback that pumps
    // again finds the later ones still queued, in order.
    bool takeReply(ReplyArrival &out);
    // Any thread.  The replies that arrived and wait for their callbacks.
    size_t queuedReplies();
    // Pumping thread only.  Pops one delivery, or waits until `deadline` for a
    // delivery or a reply; a reply wakes it without being taken.
    Wait popMessage(Delivery &out, std::chrono::steady_clock::time_point deadline);
    // Pumping thread only.  Whether popMessage has a delivery at hand
    // without taking the lock (and so without looking at its deadline).
    bool ready() const
    {
        return batchNext_ < batch_.size() || returnedQueued_.load(std::memory_order_acquire);
    }

    // Drops everything queued and every later push; wakes all waiters.
    void close();

    // Drops queued deliveries of one target (a datastream that closes).
    void discardTarget(uint64_t target);

private:
    static void destroy(std::vector<Delivery> &items, size_t from);
    // Takes the delivery put back, if any; called with lock_ held.
    bool takeReturned(Delivery &out);

    static uint64_t weight(const Delivery &delivery);
    // Whether a producer may add `bytes` now; called with lock_ held.
    bool hasRoom(uint64_t bytes) const { return incomingBytes_ == 0 || incomingBytes_ + bytes <= roomBytes_; }
    // Wakes producers that wait for room, after the room grew.
    void wakeProducers(bool anyWaiting);

    const uint64_t roomBytes_;
    std::mutex lock_;
    std::condition_variable consumerWake_;
    std::condition_variable producerWake_;
    std::vector<Delivery> incoming_;   // guarded by lock_
    uint64_t incomingBytes_ = 0;       // guarded by lock_: the weight of incoming_
    uint32_t producersWaiting_ = 0;    // guarded by lock_
    std::vector<ReplyArrival> replies_; // guarded by lock_
    bool consumerWaiting_ = false;     // guarded by lock_; cleared by the producer that wakes it
    // Whether replies_ holds any, readable without the lock: the pumping
    // thread looks on every turn, and a stream's turns must not all take it.
    std::atomic<bool> repliesQueued_{false}; // written under lock_
    bool closed_ = false;              // guarded by lock_
    std::optional<Delivery> returned_; // guarded by lock_; comes before batch_
    // Whether returned_ holds one, readable without the lock (every turn
    // looks, as for replies).
    std::atomic<bool> returnedQueued_{false}; // written under lock_
    std::vector<Delivery> batch_;      // pumping thread only
    size_t batchNext_ = 0;             // pumping thread only
};

} // namespace w6::mq
