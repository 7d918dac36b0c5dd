/*
 * Owns the router connection and keeps the order of destruction: listeners and publishers first,
 * then the connection, then the environment. Handles register through adopt() once their library
 * object exists, and release() both destroys that object and unregisters it, so either the handle
 * or Session::close() may come first. pump() drives the incoming messages, and the callbacks run
 * within its locked() call.
 */
#include "session.h"

#include <chrono>

#include "library_error.h"

namespace morva::python {
namespace {

int openSessions = 0;

} // namespace

Session::Session(const std::string &url, const std::string &environmentSettings, uint32_t connectTimeoutMs)
    : environment_(std::make_unique<EnvironmentUse>(environmentSettings))
{
    uint32_t code = mv_conn_new(url.c_str(), &conn_);
    if (code != MV_ERR_OK) {
        conn_ = nullptr;
        check(code, "connection URL");
    }
    // Counted as soon as conn_ is set, because close() takes one off whenever it finds a
    // connection, also after a failed opening.
    ++openSessions;
    try {
        code = mv_conn_open(conn_, nullptr);
        if (code != MV_ERR_OK)
            throw LibraryError(FailureKind::Unreachable, code,
                               std::string("connecting to the router: ") + mv_err_getstr(code));
        waitActive(connectTimeoutMs);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the connection is
        // destroyed here.
        close();
        throw;
    }
}

Session::~Session()
{
    close();
}

void Session::close()
{
    // release() erases the part from parts_ through forget(), which ends the loop and would
    // invalidate a kept iterator; hence begin() is read afresh each time.
    while (!parts_.empty())
        (*parts_.begin())->release();
    if (conn_ != nullptr) {
        mv_conn_t *conn = conn_;
        locked([conn] {
            mv_conn_close(conn);
            return mv_conn_destroy(conn);
        });
        conn_ = nullptr;
        --openSessions;
    }
    environment_.reset();
}

mv_conn_t *Session::handle() const
{
    if (conn_ == nullptr)
        throw LibraryError(FailureKind::Closed, MV_ERR_INCORRECTSTATE, "the connection is closed");
    return conn_;
}

bool Session::pump(uint32_t timeoutMs)
{
    mv_conn_t *conn = handle();
    uint32_t code = locked([&] { return mv_conn_process(conn, timeoutMs, 0); });
    // locked() has taken the GIL back by now, as the signal check needs. It comes before the code
    // is looked at, so Ctrl+C is raised even when the wait timed out.
    if (PyErr_CheckSignals() != 0)
        throw pybind11::error_already_set();
    if (code == MV_ERR_TIMEOUT)
        return false;
    check(code, "receiving from the router");
    return true;
}

// Reads the state between pumps of up to 50 ms, so the limit can be passed by about one pump: with
// 120 ms and full pumps, the failure comes at about 150 ms. The state is read before the deadline,
// so a connection that became active during the last pump still counts.
void Session::waitActive(uint32_t timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        uint32_t state = MV_STATE_CLOSED;
        check(locked([&] { return mv_conn_getstate(conn_, &state); }), "the connection's state");
        if (state == MV_STATE_ACTIVE)
            return;
        if (state == MV_STATE_ERROR)
            throw LibraryError(FailureKind::Unreachable, MV_ERR_OK, "the connection to the router failed");
        if (std::chrono::steady_clock::now() >= deadline)
            throw LibraryError(FailureKind::Unreachable, MV_ERR_TIMEOUT,
                               "the router did not answer within " + std::to_string(timeoutMs) + " ms");
        pump(50);
    }
}

int Session::openCount()
{
    return openSessions;
}

ListenerHandle::ListenerHandle(std::shared_ptr<Session> session, const std::string &url, mv_callback_t callback,
                               void *userData)
    : session_(std::move(session)), url_(url)
{
    mv_conn_t *conn = session_->handle();
    uint32_t code = session_->locked([&] { return mv_lsn_new(conn, url.c_str(), callback, userData, &listener_); });
    if (code != MV_ERR_OK) {
        listener_ = nullptr;
        check(code, "listener " + url);
    }
    // Adopted only after the listener exists, so a constructor that throws leaves no dangling
    // pointer in parts_.
    session_->adopt(this);
}

ListenerHandle::~ListenerHandle()
{
    release();
}

void ListenerHandle::open(const std::string &settings)
{
    if (listener_ == nullptr)
        throw LibraryError(FailureKind::Closed, MV_ERR_INCORRECTSTATE, "the listener is closed");
    check(session_->locked([&] { return mv_lsn_open(listener_, settings.c_str()); }), "opening " + url_);
}

// Looks at the state and closes under one lock, so no other thread can close in between. The
// result is also false when either library call fails.
bool ListenerHandle::close()
{
    if (listener_ == nullptr)
        return false;
    uint32_t state = MV_STATE_CLOSED;
    return session_->locked([&] {
        return mv_lsn_getstate(listener_, &state) == MV_ERR_OK && state != MV_STATE_CLOSED &&
               mv_lsn_close(listener_) == MV_ERR_OK;
    });
}

void ListenerHandle::release()
{
    if (listener_ == nullptr)
        return;
    mv_listener_t *listener = listener_;
    session_->locked([listener] { return mv_lsn_destroy(listener); });
    listener_ = nullptr;
    session_->forget(this);
}

// Calls the library without locked(): the message handlers call this from inside a locked() call,
// and taking the non-recursive mutex again would deadlock.
const mv_scheme_desc_t *ListenerHandle::scheme() const
{
    const mv_scheme_desc_t *scheme = nullptr;
    if (listener_ == nullptr || mv_lsn_getscheme(listener_, &scheme) != MV_ERR_OK)
        return nullptr;
    return scheme;
}

PublisherHandle::PublisherHandle(std::shared_ptr<Session> session, const std::string &url)
    : session_(std::move(session))
{
    mv_conn_t *conn = session_->handle();
    uint32_t code = session_->locked([&] { return mv_pub_new(conn, url.c_str(), &publisher_); });
    if (code != MV_ERR_OK) {
        publisher_ = nullptr;
        check(code, "publisher " + url);
    }
    session_->adopt(this);
    code = session_->locked([&] { return mv_pub_open(publisher_, nullptr); });
    if (code != MV_ERR_OK) {
        // Done by hand, as no destructor runs for a throwing constructor and the session would
        // keep a pointer to a dead object.
        release();
        check(code, "opening " + url);
    }
}

PublisherHandle::~PublisherHandle()
{
    release();
}

void PublisherHandle::release()
{
    if (publisher_ == nullptr)
        return;
    mv_publisher_t *publisher = publisher_;
    session_->locked([publisher] { return mv_pub_destroy(publisher); });
    publisher_ = nullptr;
    session_->forget(this);
}

mv_publisher_t *PublisherHandle::handle() const
{
    if (publisher_ == nullptr)
        throw LibraryError(FailureKind::Closed, MV_ERR_INCORRECTSTATE, "the publisher is closed");
    return publisher_;
}

const mv_scheme_desc_t *PublisherHandle::scheme() const
{
    const mv_scheme_desc_t *scheme = nullptr;
    if (mv_pub_getscheme(handle(), &scheme) != MV_ERR_OK)
        return nullptr;
    return scheme;
}

} // namespace morva::python
