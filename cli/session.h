// What every subcommand shares: the options that come before or after the
// subcommand's name, the library's environment, the router connection, the
// operator's Ctrl+C, and messages for the operator.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <morva.h>

namespace morva::cli {

struct CommonOptions {
    std::string log;                  // "std", a file, or empty for none
    std::string ini;                  // platform ini file, or empty
    uint32_t connectTimeoutMs = 10000; // how long the connection may take to come up
};

// Writes "morva: <text>" to the operator's stderr, which stays the terminal
// when --log FILE takes over the library's stderr lines.
void tellOperator(const std::string &text);

// True once SIGINT or SIGTERM arrived (the handlers are set by Environment).
bool stopRequested();

// The library's environment for the life of the object.  The library's log
// lines, which it writes to stderr, go to the terminal with --log std, into
// FILE with --log FILE, and nowhere without --log.
class Environment {
public:
    explicit Environment(const CommonOptions &options);
    ~Environment();
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;
};

// A router connection from a URL; ";app_name=morva" is added when the URL
// names no application.  The constructor opens it and, unless told not to
// wait, returns once it is active (kExitTimeout when it does not come up in
// time).
class Connection {
public:
    Connection(const std::string &url, const CommonOptions &options, bool waitActive = true);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    mv_conn_t *handle() const { return conn_; }
    // Hands what arrives within `timeoutMs` to the listeners; throws on an
    // error of the connection.
    void pump(uint32_t timeoutMs);
    // Pumps until the connection is active or the time-out passed.
    void waitActive(uint32_t timeoutMs);

private:
    mv_conn_t *conn_ = nullptr;
};

// A listener of a connection, made from its URL and destroyed with the
// object.  Its callback must not throw: the library calls it.
class Listener {
public:
    Listener(const Connection &connection, const std::string &url, mv_callback_t callback, void *userData);
    ~Listener();
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    mv_listener_t *handle() const { return listener_; }
    void open(const std::string &settings);

private:
    mv_listener_t *listener_ = nullptr;
    std::string url_;
};

// A publisher of a connection, opened at once and destroyed with the object.
class Publisher {
public:
    Publisher(const Connection &connection, const std::string &url);
    ~Publisher();
    Publisher(const Publisher &) = delete;
    Publisher &operator=(const Publisher &) = delete;

    mv_publisher_t *handle() const { return publisher_; }
    // The service's scheme, null when it has none; valid while the object lives.
    const mv_scheme_desc_t *scheme() const;

private:
    mv_publisher_t *publisher_ = nullptr;
};

// The connection URL with an application name.
std::string withAppName(const std::string &url);

} // namespace morva::cli
