// A nats-server for one test, run from a configuration file (TLS, users,
// roles), on a free loopback port with its own JetStream store.  It is
// killed when the object goes, and with the test process.
//
//   SecureRouter router(dir);
//   ASSERT_TRUE(router.start("tls { cert_file: ... }")) << router.logText();
#pragma once

#include <memory>
#include <string>

#include "support/nats_server.h"

namespace security_test {

class SecureRouter {
public:
    explicit SecureRouter(const std::string &dir);

    // Writes `config` to a file and starts the server on it; false when it
    // did not come up (its log says why).
    bool start(const std::string &config);
    // Starts the server on a configuration file that exists already.
    bool startFile(const std::string &path);
    uint16_t port() const { return server_ ? server_->port() : 0; }
    std::string logText() const { return server_ ? server_->logText() : std::string(); }
    // "appName=..;host=127.0.0.1;port=N;timeout=..;maxReconnect=0;": the
    // start of a connect string.
    std::string connectString() const;
    void stop() { server_.reset(); }

private:
    std::string dir_;
    std::unique_ptr<morva::test::NatsServer> server_;
};

} // namespace security_test
