// One router connection of the package and the library objects bound to it.
//
// Thread rule: the library treats a connection with its listeners and
// publishers as one single-threaded unit.  Every library call on it goes
// through locked(), which releases the GIL and holds the session's mutex, so
// Python threads that share a connection take turns, and the callbacks run
// inside that call on the calling thread.  The callbacks of the package
// never touch Python: they copy into C++ buffers that are turned into
// Python objects after the call, with the GIL held again.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <morva.h>
#include <pybind11/pybind11.h>

#include "environment_use.h"

namespace morva::python {

// A listener or publisher that the session must destroy before its
// connection goes.
class SessionPart {
public:
    virtual ~SessionPart() = default;
    // Closes and destroys the library object; harmless when done already.
    virtual void release() = 0;
};

class Session {
public:
    // Opens the environment (when no session has) and the connection, and
    // waits up to `connectTimeoutMs` until it is active.
    Session(const std::string &url, const std::string &environmentSettings, uint32_t connectTimeoutMs);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Destroys the parts, then the connection; the environment closes with
    // the last session.  Harmless when closed already.
    void close();
    bool isOpen() const { return conn_ != nullptr; }
    // The connection; throws a Closed failure after close().
    mv_conn_t *handle() const;

    // Runs `call` with the GIL released and the connection's mutex held.
    template <typename Call>
    auto locked(Call call)
    {
        pybind11::gil_scoped_release released;
        std::lock_guard<std::mutex> lock(mutex_);
        return call();
    }

    // Hands what arrives within `timeoutMs` to the listeners; true when
    // something came.  A signal that arrived meanwhile (Ctrl+C) raises its
    // Python exception here.
    bool pump(uint32_t timeoutMs);

    void adopt(SessionPart *part) { parts_.insert(part); }
    void forget(SessionPart *part) { parts_.erase(part); }

    // Open sessions of the process, for the tests that check nothing is
    // left open.
    static int openCount();

private:
    void waitActive(uint32_t timeoutMs);

    std::unique_ptr<EnvironmentUse> environment_;
    mv_conn_t *conn_ = nullptr;
    std::mutex mutex_;
    std::set<SessionPart *> parts_;
};

// A listener of a session, destroyed with the object or the session.
class ListenerHandle : public SessionPart {
public:
    ListenerHandle(std::shared_ptr<Session> session, const std::string &url, mv_callback_t callback, void *userData);
    ~ListenerHandle() override;
    ListenerHandle(const ListenerHandle &) = delete;
    ListenerHandle &operator=(const ListenerHandle &) = delete;

    void open(const std::string &settings);
    // Closes it, its callback receiving the closing records; false when it
    // was closed already.
    bool close();
    void release() override;
    bool alive() const { return listener_ != nullptr; }
    // The listener's scheme now; null before the stream reported one.
    const mv_scheme_desc_t *scheme() const;
    Session &session() const { return *session_; }

private:
    std::shared_ptr<Session> session_;
    mv_listener_t *listener_ = nullptr;
    std::string url_;
};

// A publisher of a session, opened at once and destroyed with the object or
// the session.
class PublisherHandle : public SessionPart {
public:
    PublisherHandle(std::shared_ptr<Session> session, const std::string &url);
    ~PublisherHandle() override;
    PublisherHandle(const PublisherHandle &) = delete;
    PublisherHandle &operator=(const PublisherHandle &) = delete;

    void release() override;
    mv_publisher_t *handle() const;
    const mv_scheme_desc_t *scheme() const;
    Session &session() const { return *session_; }

private:
    std::shared_ptr<Session> session_;
    mv_publisher_t *publisher_ = nullptr;
};

} // namespace morva::python
