// A plain NATS connection with its JetStream context, for the programs and
// tests that write to the router directly.
#pragma once

#include <string>

#include <nats/nats.h>

#include "mq/connect_settings.h"

namespace w6::feed {

class NatsSession {
public:
    NatsSession() = default;
    ~NatsSession();
    NatsSession(const NatsSession &) = delete;
    NatsSession &operator=(const NatsSession &) = delete;

    // Connects (retrying while the server comes up, for at most `waitMs`),
    // with the TLS and credentials of `security` (mq/nats_security.h).
    bool connect(const std::string &url, const std::string &name, int waitMs = 10000,
                 const mq::ConnectSettings &security = mq::ConnectSettings());
    natsConnection *connection() const { return nc_; }
    jsCtx *jetStream() const { return js_; }

private:
    natsConnection *nc_ = nullptr;
    jsCtx *js_ = nullptr;
};

} // namespace w6::feed
