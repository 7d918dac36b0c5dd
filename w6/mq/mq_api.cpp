// The exported connection and messaging functions of the platform.
#include <cstring>

#include "common/fault_point.h"
#include "common/startup.h"
#include "mq/connection.h"
#include "mq/subject_names.h"
#include "values/call_guard.h"
#include "w6sys.h"

namespace {

// Null is tested first because alive() reads through the handle. Each function below that takes an
// existing handle runs this check before any other use of it.
bool usable(W6HCONN conn)
{
    return conn != nullptr && conn->alive();
}

} // namespace

extern "C" {

W6_API uint32_t W6MQCreateConnection(W6HCONN *conn)
{
    W6_FAULT_POINT();
    if (conn == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    // The argument check comes first, so a null pointer gives W6ERR_INVALID_ARGUMENT even before
    // the platform has started.
    if (!w6::mqStarted())
        return W6ERR_NOT_STARTED;
    // Opening the library and constructing the connection both run inside the guarded call, since
    // new can throw. *conn is written only once the object exists, so on failure the caller's
    // variable keeps its old value.
    return w6::guardedCall([&] {
        // The client library keeps process-wide state; opening it again is harmless.
        if (nats_Open(-1) != NATS_OK)
            return W6ERR_INTERNAL;
        *conn = new W6Conn;
        return W6ERR_OK;
    });
}

W6_API uint32_t W6MQConnectEx2(W6HCONN conn, const char *connect, uint32_t /*reserved*/)
{
    W6_FAULT_POINT();
    if (!usable(conn) || connect == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return conn->connect(connect); });
}

W6_API uint32_t W6MQDisconnect(W6HCONN conn)
{
    W6_FAULT_POINT();
    if (!usable(conn))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return conn->disconnect(); });
}

W6_API uint32_t W6MQFreeConnection(W6HCONN conn)
{
    W6_FAULT_POINT();
    if (!usable(conn))
        return W6ERR_INVALID_ARGUMENT;
    // The handle arrives by value, so the caller's variable still holds the old pointer afterwards
    // and must not be passed in again.
    return w6::guardedCall([&] {
        delete conn;
        return W6ERR_OK;
    });
}

W6_API uint32_t W6MQGetStatus(W6HCONN conn, uint32_t *status)
{
    W6_FAULT_POINT();
    if (!usable(conn) || status == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] {
        *status = conn->status();
        return W6ERR_OK;
    });
}

W6_API uint32_t W6MQGetMsg(W6HCONN conn, W6HMSG *msg, uint32_t wait_ms)
{
    W6_FAULT_POINT();
    if (!usable(conn) || msg == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return conn->getMessage(msg, wait_ms); });
}

W6_API uint32_t W6MQGetNodeName(W6HCONN conn, char *buffer, uint32_t *length)
{
    W6_FAULT_POINT();
    // Only length is required here. A null buffer goes on to nodeName() as it is.
    if (!usable(conn) || length == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return conn->nodeName(buffer, length); });
}

W6_API uint32_t W6MQServiceResolve(W6HCONN conn, const char *service, char *buffer, uint32_t *length,
                                   uint32_t /*reserved1*/, uint32_t /*reserved2*/)
{
    W6_FAULT_POINT();
    if (!usable(conn) || service == nullptr || length == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    // The name becomes a single token of a subject, so a dot, wildcard or blank is refused before
    // the address is built; "a.b" would otherwise add a level to it.
    if (!w6::mq::validToken(service))
        return W6ERR_MQ_BAD_SERVICE;
    return w6::guardedCall([&] {
        // Any valid name resolves: whether somebody serves it shows when a
        // send to it is answered, or told that nobody listens.
        std::string address = w6::mq::serviceSubject(service);
        // The terminating zero is counted: "echo" gives "w6.svc.echo", 11 characters, so 12 bytes
        // are needed.
        uint32_t needed = static_cast<uint32_t>(address.size() + 1);
        // length is read as the buffer's capacity and written as the size needed, so a first call
        // with a null buffer asks for the size and a second one fetches the text.
        if (buffer == nullptr || *length < needed) {
            *length = needed;
            return W6ERR_BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, address.c_str(), needed);
        *length = needed;
        return W6ERR_OK;
    });
}

W6_API uint32_t W6MQPostMsg(W6HCONN conn, W6HMSG msg)
{
    W6_FAULT_POINT();
    if (!usable(conn) || msg == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return conn->post(msg); });
}

W6_API uint32_t W6MQAsyncSendMsg(W6HCONN conn, W6HMSG msg, uint32_t timeout_ms, W6MQReplyFunc callback,
                                 void *context)
{
    W6_FAULT_POINT();
    // The callback is mandatory, while context may be null and is handed on without being looked
    // at.
    if (!usable(conn) || msg == nullptr || callback == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return conn->asyncSend(msg, timeout_ms, callback, context); });
}

W6_API uint32_t W6MQLogin(W6HCONN conn, const char *login, uint32_t *result)
{
    W6_FAULT_POINT();
    // result is not checked here; a null one reaches login() unchanged.
    if (!usable(conn) || login == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return conn->login(login, result); });
}

W6_API uint32_t W6MQLogout(W6HCONN conn)
{
    W6_FAULT_POINT();
    if (!usable(conn))
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&] { return conn->logout(); });
}

} // extern "C"
