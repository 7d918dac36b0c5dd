// The connection functions.
#include "api/api_calls.h"
#include "core/object_factory.h"

using namespace morva;

extern "C" {

MV_API uint32_t mv_conn_new(const char *url, mv_conn_t **conn)
{
    return api::guarded([&] {
        if (url == nullptr || conn == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        *conn = nullptr;
        // The output is already null at this point, so a failure from here on does not leave the
        // caller's old pointer in place. A null url returns earlier and leaves it untouched.
        Environment *environment = Environment::current();
        if (environment == nullptr)
            return MV_ERR_INCORRECTSTATE;
        return ObjectFactory::library().newConnection(*environment, url, conn);
    });
}

// The environment must still be open, because its registry is what the connection is removed from.
// After MV_ERR_OK the handle is deleted and must not be used again; after a failing done it stays
// valid.
MV_API uint32_t mv_conn_destroy(mv_conn_t *conn)
{
    return api::guarded([&] {
        if (conn == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        Environment *environment = Environment::current();
        if (environment == nullptr)
            return MV_ERR_INCORRECTSTATE;
        return api::destroyObject(*environment, conn, &Registry::unregisterConnection);
    });
}

MV_API uint32_t mv_conn_open(mv_conn_t *conn, const char *settings)
{
    // Null settings are passed on, so their meaning is up to the connection's own open.
    return api::guarded([&] { return conn == nullptr ? MV_ERR_INVALIDARGUMENT : conn->open(settings); });
}

MV_API uint32_t mv_conn_close(mv_conn_t *conn)
{
    return api::guarded([&] { return conn == nullptr ? MV_ERR_INVALIDARGUMENT : conn->close(); });
}

MV_API uint32_t mv_conn_getstate(mv_conn_t *conn, uint32_t *state)
{
    return api::guarded([&] {
        return conn == nullptr || state == nullptr ? MV_ERR_INVALIDARGUMENT : conn->getstate(state);
    });
}

MV_API uint32_t mv_conn_process(mv_conn_t *conn, uint32_t timeout_ms, uint32_t /*reserved*/)
{
    return api::guarded([&] {
        // The kind is checked before the virtual call, with both bounds accepted. A new kind must
        // be numbered between these two constants, or process refuses its connections.
        if (conn == nullptr || conn->kind < MV_CONN_KIND_W6TCP || conn->kind > MV_CONN_KIND_OTHER)
            return MV_ERR_INVALIDARGUMENT;
        return conn->process(timeout_ms);
    });
}

MV_API uint32_t mv_conn_get(const char *name, mv_conn_t **conn)
{
    // An unknown name sets the output to null as well as returning MV_ERR_INVALIDARGUMENT.
    return api::guarded([&] { return api::lookupObject(name, conn, &Registry::getConn); });
}

MV_API uint32_t mv_conn_getname(mv_conn_t *conn, const char **name)
{
    return api::guarded([&] {
        return conn == nullptr || name == nullptr ? MV_ERR_INVALIDARGUMENT : api::objectName(conn, name);
    });
}

} // extern "C"
