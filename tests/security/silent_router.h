// A router that greets every client with an INFO line and then never says
// another word, as a hung or hostile server would.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace security_test {

class SilentRouter {
public:
    SilentRouter();
    ~SilentRouter();
    SilentRouter(const SilentRouter &) = delete;
    SilentRouter &operator=(const SilentRouter &) = delete;

    bool listening() const { return listener_ >= 0; }
    uint16_t port() const { return port_; }
    // Whether a client was greeted.
    bool greeted() const { return greeted_.load(); }

private:
    void serve();

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> greeted_{false};
    std::thread thread_;
};

} // namespace security_test
