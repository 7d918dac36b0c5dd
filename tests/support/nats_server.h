// A nats-server with JetStream for one test: a free loopback port and a
// temporary store directory, both its own.  The server can be killed and
// started again on the same port and store, as a router that crashes and
// comes back.
//
//   morva::test::NatsServer server;
//   ASSERT_TRUE(server.start());
//   connect to server.url() or with server.connectString("app")
//
// The server is killed and its store removed when the object goes; it also
// dies with the test process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nats/nats.h>

namespace morva::test {

class NatsServer {
public:
    NatsServer();
    // A server that admits only clients with this token.
    explicit NatsServer(std::string token);
    ~NatsServer();
    NatsServer(const NatsServer &) = delete;
    NatsServer &operator=(const NatsServer &) = delete;

    // Starts the server (again) and waits until JetStream answers.  False
    // when it did not come up within `wait` (its log is then in logText()).
    bool start(std::chrono::milliseconds wait = std::chrono::seconds(20));
    // Starts the process (again) without waiting for it: a node of a
    // cluster answers only once enough of its peers are up.
    bool spawn();
    // Waits until the server runs and JetStream answers.
    bool waitAnswering(std::chrono::milliseconds wait = std::chrono::seconds(20));
    // Arguments for every later start (a cluster node's name and routes).
    void setExtraArguments(std::vector<std::string> arguments) { extra_ = std::move(arguments); }
    // Kills the server at once (SIGKILL), as a crash would.
    void kill();
    // Freezes the running server (SIGSTOP): its sockets stay open and it
    // answers nothing, as a hung node or a cut link; resume() thaws it.
    void freeze();
    void resume();
    // Stops the server and waits for it.
    void stop();
    bool running() const { return pid_ > 0; }

    uint16_t port() const { return port_; }
    std::string url() const;
    // The connect string of W6MQConnectEx2 for this server.
    std::string connectString(const std::string &appName) const;
    const std::string &storeDir() const { return storeDir_; }
    std::string logText() const;
    // The sequence number of the last message in `stream`; 0 when the
    // stream is empty or cannot be read.
    uint64_t lastSequence(const std::string &stream) const;

private:
    bool launch(std::chrono::milliseconds wait);
    // Sends `signal` to the server, if it runs, and waits for it to end.
    void end(int signal);
    bool answers() const;
    // A connection that tries once and does not reconnect; null on failure.
    natsConnection *connectOnce() const;

    uint16_t port_ = 0;
    std::string token_;
    std::vector<std::string> extra_;
    std::string storeDir_;
    pid_t pid_ = -1;
    bool started_ = false; // once up, the port is the server's for good
};

// A loopback TCP port that nobody listens on right now.
uint16_t freeLoopbackPort();

// Sleeps a few milliseconds (the step of waitUntil).
void pauseBriefly();

} // namespace morva::test

namespace morva::test {

// Runs `step` until `condition` holds or `timeout` passes; true when it
// held.  A step that answers false ends the wait as failed (a pump that met
// an error it has reported).
template <typename Condition, typename Step>
bool stepUntil(Condition condition, Step step, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline || !step())
            return false;
    }
    return true;
}

// Polls `condition` until it holds or `timeout` passes; true when it held.
// For waits on a loaded machine: it ends as soon as the condition holds.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    return stepUntil(condition, [] {
        pauseBriefly();
        return true;
    }, timeout);
}

// A condition that holds once `time` has passed, for pumping a while to see
// that nothing more arrives.
inline auto timePassed(std::chrono::milliseconds time)
{
    auto deadline = std::chrono::steady_clock::now() + time;
    return [deadline] { return std::chrono::steady_clock::now() >= deadline; };
}

} // namespace morva::test
