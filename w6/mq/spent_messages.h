// Messages of the client library a connection is done with: received ones
// whose platform messages were freed, replies after their callbacks and
// sent ones.  The client library destroys each on its collector thread and
// wakes that thread for it: one at a time, a flowing stream paid a wake-up
// for every record and a request for two.  Collected here, they are
// destroyed in batches, one wake-up per batch.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include <nats/nats.h>

namespace w6::mq {

class SpentMessages {
public:
    // Few enough that holding them costs little memory (a few hundred
    // kilobytes of small records), enough that the collector wakes rarely:
    // it wakes again whenever it has emptied its list during a batch, and a
    // replay at 1,024 switched threads a fifth less often than at 128.
    static constexpr size_t kBatch = 1024;

    SpentMessages();
    ~SpentMessages();
    SpentMessages(const SpentMessages &) = delete;
    SpentMessages &operator=(const SpentMessages &) = delete;

    // Any thread.  Takes ownership of `msg` (null is ignored); destroys the
    // batch once it is full.
    void add(natsMsg *msg);
    // Any thread.  Destroys what was collected (when the connection idles
    // or closes).
    void flush();

private:
    std::mutex lock_;
    std::vector<natsMsg *> msgs_; // guarded by lock_; room for kBatch from the start
};

} // namespace w6::mq
