// A router that greets every client with an INFO line and then never says
// another word, as a hung or hostile server would; or, given a delay, one
// that answers a client's first PING that late, so that a connect which
// was given up on comes up after all.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace security_test {

class SilentRouter {
public:
    explicit SilentRouter(std::optional<std::chrono::milliseconds> answerAfter = std::nullopt);
    ~SilentRouter();
    SilentRouter(const SilentRouter &) = delete;
    SilentRouter &operator=(const SilentRouter &) = delete;

    bool listening() const { return listener_ >= 0; }
    uint16_t port() const { return port_; }
    // Whether a client was greeted.
    bool greeted() const { return greeted_.load(); }
    // Whether a client got its late answer.
    bool answered() const { return answered_.load(); }

private:
    void serve();

    std::optional<std::chrono::milliseconds> answerAfter_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> greeted_{false};
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

} // namespace security_test
