// A request/reply service on plain libnats, as a peer of the library would
// run one: it answers the requests of a service subject through a function
// of the test and keeps every request it saw.  Its callbacks run on
// libnats's own threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nats/nats.h>

namespace messaging_test {

struct Request {
    std::optional<uint32_t> type;  // W6_Type
    std::string category;          // W6_Category, empty when absent
    std::vector<uint8_t> body;
};

struct Reply {
    bool send = true;              // false: leave the request unanswered
    std::optional<uint32_t> type;  // W6_Type of the reply, none: no header
    std::string category;          // W6_Category of the reply, empty: no header
    std::vector<uint8_t> body;
};

class ServiceResponder {
public:
    using Answer = std::function<Reply(const Request &)>;

    ServiceResponder() = default;
    ~ServiceResponder();
    ServiceResponder(const ServiceResponder &) = delete;
    ServiceResponder &operator=(const ServiceResponder &) = delete;

    // Serves `subject` on the server at `url`; true once the subscription is
    // known to the server.
    bool start(const std::string &url, const std::string &subject, Answer answer);
    void stop();

    std::vector<Request> requests() const;
    size_t requestCount() const;

private:
    static void onRequest(natsConnection *nc, natsSubscription *sub, natsMsg *msg, void *closure);

    natsConnection *nc_ = nullptr;
    natsSubscription *sub_ = nullptr;
    Answer answer_;
    mutable std::mutex lock_;
    std::vector<Request> requests_; // guarded by lock_
};

// The subject of the service named `service`.
std::string serviceSubject(const std::string &service);

} // namespace messaging_test
