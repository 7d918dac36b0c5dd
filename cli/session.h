// What every subcommand shares: the options that come before or after the
// subcommand's name, the library's environment, the router connection, the
// operator's Ctrl+C, and messages for the operator.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <morva.h>

namespace morva::cli {

struct CommonOptions {
    std::string log;                  // "std", a file, or empty for none
    std::string ini;                  // platform ini file, or empty
    uint32_t connectTimeoutMs = 10000; // how long the connection may take to come up
    std::string user;                 // the router login's user name, or empty
    std::string passwordFile;         // where the password is, else MORVA_PASSWORD
};

// The router URL of a subcommand whose first positional argument is the URL:
// when `first` holds no "://" it is the next argument, the URL comes from
// MORVA_URL, and each of `later` takes the value of the one before it
// (`rest` receives what the last one held).  Throws Failure(kExitUsage) when
// there is no URL, or when an argument of `later` is missing.
void resolveUrl(std::string &first, const std::vector<std::string *> &later, std::vector<std::string> *rest = nullptr);

// Writes "morva: <text>" to the operator's stderr, which stays the terminal
// when --log FILE takes over the library's stderr lines.
void tellOperator(const std::string &text);

// True once SIGINT or SIGTERM arrived (the handlers are set by Environment).
bool stopRequested();

// The library's environment for the life of the object.  The library's log
// lines, which it writes to stderr, go to the terminal with --log std, into
// FILE with --log FILE, and nowhere without --log.  SIGPIPE is ignored, so a
// closed output pipe is a write error the reader sees.  With `catchStop`
// SIGINT and SIGTERM only set stopRequested(); without it they end the
// process at once (for work inside one long library call).
class Environment {
public:
    explicit Environment(const CommonOptions &options, bool catchStop = true);
    ~Environment();
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;
};

// A router connection from a URL; ";app_name=morva" is added when the URL
// names no application, and the user name and password of the options go
// with the open.  The constructor opens it and, unless told not to wait,
// returns once it is active (kExitTimeout when it does not come up in time).
// Its failures name the URL with its secrets masked and say in words why.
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
    // MV_STATE_ACTIVE, MV_STATE_ERROR, ...; a change of state reaches the
    // listeners inside this call.
    uint32_t state() const;

private:
    [[noreturn]] void failed(const std::string &what, uint32_t code) const;

    mv_conn_t *conn_ = nullptr;
    std::string printableUrl_;
};

// Sleeps up to `delayMs`, less when the operator stops the program.
void pauseUnlessStopped(uint32_t delayMs);

// Delays between tries to reach the router again: from half a second,
// doubling, never more than two seconds: a router that comes back is met
// within two seconds, and a try costs the router one refused connect.
class Backoff {
public:
    uint32_t next();
    void reset() { delayMs_ = 0; }

private:
    uint32_t delayMs_ = 0;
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

} // namespace morva::cli
