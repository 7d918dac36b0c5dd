#include "mq/bounded_connect.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace w6::mq {
namespace {

// Shared by the caller and the attempt's thread; whichever is last frees it.
struct Attempt {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;      // guarded by lock
    bool abandoned = false; // guarded by lock
    natsConnection *nc = nullptr;
    natsStatus status = NATS_OK;
};

void run(std::shared_ptr<Attempt> attempt, natsOptions *options, void *ref, void (*release)(void *))
{
    natsConnection *nc = nullptr;
    natsStatus status = natsConnection_Connect(&nc, options);
    natsOptions_Destroy(options); // the connection keeps a copy
    std::unique_lock<std::mutex> guard(attempt->lock);
    if (!attempt->abandoned) {
        attempt->nc = nc;
        attempt->status = status;
        attempt->done = true;
        guard.unlock();
        attempt->finished.notify_one();
        return;
    }
    guard.unlock();
    // Nobody waits any more: a link that came up late is closed at once.
    if (status == NATS_OK) {
        natsConnection_Close(nc);
        natsConnection_Destroy(nc);
    } else {
        release(ref);
    }
}

} // namespace

natsStatus connectWithin(natsConnection **out, natsOptions *options, void *ref, void (*release)(void *),
                         uint32_t waitMs)
{
    auto attempt = std::make_shared<Attempt>();
    try {
        std::thread(run, attempt, options, ref, release).detach();
    } catch (const std::system_error &) {
        natsOptions_Destroy(options);
        release(ref);
        return NATS_NO_MEMORY;
    }
    std::unique_lock<std::mutex> guard(attempt->lock);
    if (!attempt->finished.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return attempt->done; })) {
        attempt->abandoned = true;
        return NATS_TIMEOUT;
    }
    if (attempt->status != NATS_OK) {
        release(ref);
        return attempt->status;
    }
    *out = attempt->nc;
    return NATS_OK;
}

} // namespace w6::mq
