// The listener functions.
#include "api/api_calls.h"
#include "core/object_factory.h"

using namespace morva;

extern "C" {

MV_API uint32_t mv_lsn_new(mv_conn_t *conn, const char *url, mv_callback_t callback, void *user_data,
                           mv_listener_t **listener)
{
    // The lambda's return type is deduced, so its returns must agree on one type. The unsigned
    // MV_ERR_ constants match the uint32_t of the factory call, where a plain 0 would not compile.
    return api::guarded([&] {
        // A null conn passes because the URL may name the connection, or need none. These refusals
        // come before *listener is cleared, so they leave it untouched, while a missing
        // environment leaves it null.
        if (url == nullptr || callback == nullptr || listener == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        *listener = nullptr;
        Environment *environment = Environment::current();
        if (environment == nullptr)
            return MV_ERR_INCORRECTSTATE;
        return ObjectFactory::library().newListener(*environment, conn, url, callback, user_data, listener);
    });
}

MV_API uint32_t mv_lsn_destroy(mv_listener_t *listener)
{
    return api::guarded([&] {
        if (listener == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        Environment *environment = Environment::current();
        if (environment == nullptr)
            return MV_ERR_INCORRECTSTATE;
        // The member pointer tells the shared destroy helper which registry removal belongs to
        // listeners.
        return api::destroyObject(*environment, listener, &Registry::unregisterListener);
    });
}

MV_API uint32_t mv_lsn_open(mv_listener_t *listener, const char *settings)
{
    // Only the handle is tested here. Settings are optional, so a null goes on to the listener's
    // own open.
    return api::guarded([&] { return listener == nullptr ? MV_ERR_INVALIDARGUMENT : listener->open(settings); });
}

MV_API uint32_t mv_lsn_close(mv_listener_t *listener)
{
    return api::guarded([&] { return listener == nullptr ? MV_ERR_INVALIDARGUMENT : listener->close(); });
}

MV_API uint32_t mv_lsn_getstate(mv_listener_t *listener, uint32_t *state)
{
    return api::guarded([&] {
        // The || binds tighter than ?:, so either null selects the error code and the virtual call
        // is not evaluated.
        return listener == nullptr || state == nullptr ? MV_ERR_INVALIDARGUMENT : listener->getstate(state);
    });
}

MV_API uint32_t mv_lsn_getscheme(mv_listener_t *listener, const mv_scheme_desc_t **scheme)
{
    return api::guarded([&] {
        return listener == nullptr || scheme == nullptr ? MV_ERR_INVALIDARGUMENT : listener->getscheme(scheme);
    });
}

MV_API uint32_t mv_lsn_setcallback(mv_listener_t *listener, mv_callback_t callback, void *user_data)
{
    return api::guarded([&] {
        if (listener == nullptr || callback == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        // mv_listener_t's default setcallback answers MV_ERR_UNSUPPORTED, so a listener class has
        // to override it for the replacement to work.
        return listener->setcallback(callback, user_data);
    });
}

MV_API uint32_t mv_lsn_getconn(mv_listener_t *listener, mv_conn_t **conn)
{
    return api::guarded([&] {
        return listener == nullptr || conn == nullptr ? MV_ERR_INVALIDARGUMENT : listener->getconn(conn);
    });
}

MV_API uint32_t mv_lsn_getrefused(mv_listener_t *listener, uint64_t *count, char *reason, uint32_t *size)
{
    return api::guarded([&] {
        // A buffer without its size is refused because its length would be unknown. With a valid
        // count, reason and size both null ask for the count alone, and a null reason with a size
        // is a size query.
        if (listener == nullptr || count == nullptr || (reason != nullptr && size == nullptr))
            return MV_ERR_INVALIDARGUMENT;
        return listener->getrefused(count, reason, size);
    });
}

MV_API uint32_t mv_lsn_msgcopy(mv_listener_t *listener, const mv_msg_t *msg, mv_msg_t **copy)
{
    return api::guarded([&] {
        // The arguments are checked first, so a null gives MV_ERR_INVALIDARGUMENT even for a
        // listener that keeps the default, unsupported msgcopy.
        return listener == nullptr || msg == nullptr || copy == nullptr ? MV_ERR_INVALIDARGUMENT
                                                                        : listener->msgcopy(msg, copy);
    });
}

MV_API uint32_t mv_lsn_freemsgcopy(mv_listener_t *listener, mv_msg_t *copy)
{
    return api::guarded([&] {
        return listener == nullptr || copy == nullptr ? MV_ERR_INVALIDARGUMENT : listener->freemsgcopy(copy);
    });
}

MV_API uint32_t mv_lsn_get(const char *name, mv_listener_t **listener)
{
    // Name and listener go on unchecked, so their null handling rests with lookupObject.
    return api::guarded([&] { return api::lookupObject(name, listener, &Registry::getListener); });
}

MV_API uint32_t mv_lsn_getname(mv_listener_t *listener, const char **name)
{
    return api::guarded([&] {
        // mv_listener_t has no operation that gives a name, so the helper gets it from the handle.
        return listener == nullptr || name == nullptr ? MV_ERR_INVALIDARGUMENT : api::objectName(listener, name);
    });
}

} // extern "C"
