// The publisher functions.
#include "api/api_calls.h"
#include "core/object_factory.h"

using namespace morva;

extern "C" {

// The arguments are checked before the environment, so a null url or output pointer gives
// MV_ERR_INVALIDARGUMENT even when no environment exists. conn is not checked here and goes to
// newPublisher as given.
MV_API uint32_t mv_pub_new(mv_conn_t *conn, const char *url, mv_publisher_t **publisher)
{
    return api::guarded([&] {
        if (url == nullptr || publisher == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        *publisher = nullptr;
        // The output is already cleared here, so a caller that gets MV_ERR_INCORRECTSTATE finds
        // null and not a stale pointer.
        Environment *environment = Environment::current();
        if (environment == nullptr)
            return MV_ERR_INCORRECTSTATE;
        return ObjectFactory::library().newPublisher(*environment, conn, url, publisher);
    });
}

// Unlike connections and listeners, a publisher is checked against the
// registry first: a pointer that is no registered object is not touched.
MV_API uint32_t mv_pub_destroy(mv_publisher_t *publisher)
{
    return api::guarded([&] {
        if (publisher == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        Environment *environment = Environment::current();
        if (environment == nullptr)
            return MV_ERR_INCORRECTSTATE;
        if (!environment->registry().isRegistered(publisher))
            return MV_ERR_INVALIDARGUMENT;
        // The member pointer tells destroyObject which registry removal belongs to this kind of
        // object.
        return api::destroyObject(*environment, publisher, &Registry::unregisterPublisher);
    });
}

// The pointer is only compared with null and then called through, so it must be a live publisher.
// settings is passed on unchecked, null included.
MV_API uint32_t mv_pub_open(mv_publisher_t *publisher, const char *settings)
{
    return api::guarded([&] { return publisher == nullptr ? MV_ERR_INVALIDARGUMENT : publisher->open(settings); });
}

MV_API uint32_t mv_pub_close(mv_publisher_t *publisher)
{
    return api::guarded([&] { return publisher == nullptr ? MV_ERR_INVALIDARGUMENT : publisher->close(); });
}

MV_API uint32_t mv_pub_getstate(mv_publisher_t *publisher, uint32_t *state)
{
    return api::guarded([&] {
        // The conditional operator binds more loosely than ||, so both null tests form its
        // condition and getstate runs only when both pointers are set.
        return publisher == nullptr || state == nullptr ? MV_ERR_INVALIDARGUMENT : publisher->getstate(state);
    });
}

MV_API uint32_t mv_pub_getscheme(mv_publisher_t *publisher, const mv_scheme_desc_t **scheme)
{
    return api::guarded([&] {
        return publisher == nullptr || scheme == nullptr ? MV_ERR_INVALIDARGUMENT : publisher->getscheme(scheme);
    });
}

MV_API uint32_t mv_pub_msgalloc(mv_publisher_t *publisher, uint32_t type, size_t size, mv_msg_data_t **msg)
{
    return api::guarded([&] {
        return publisher == nullptr || msg == nullptr ? MV_ERR_INVALIDARGUMENT : publisher->msgalloc(type, size, msg);
    });
}

// key carries no type of its own, so key_kind has to match what it points to; neither is examined
// here beyond the null test of key.
MV_API uint32_t mv_pub_msgnew(mv_publisher_t *publisher, uint32_t key_kind, const void *key, mv_msg_data_t **msg)
{
    return api::guarded([&] {
        if (publisher == nullptr || key == nullptr || msg == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        return publisher->msgnew(key_kind, key, msg);
    });
}

MV_API uint32_t mv_pub_msgfree(mv_publisher_t *publisher, mv_msg_data_t *msg)
{
    return api::guarded([&] {
        if (publisher == nullptr || msg == nullptr)
            return MV_ERR_INVALIDARGUMENT;
        Environment *environment = Environment::current();
        // The order of the tests matters, as the registry is reached through the environment. Once
        // a publisher has left the registry, its messages are refused here without touching it,
        // with MV_ERR_INCORRECTSTATE where mv_pub_destroy gives MV_ERR_INVALIDARGUMENT.
        if (environment == nullptr || !environment->registry().isRegistered(publisher))
            return MV_ERR_INCORRECTSTATE;
        return publisher->msgfree(msg);
    });
}

MV_API uint32_t mv_pub_post(mv_publisher_t *publisher, mv_msg_data_t *msg, uint32_t flags)
{
    return api::guarded([&] {
        return publisher == nullptr || msg == nullptr ? MV_ERR_INVALIDARGUMENT : publisher->post(msg, flags);
    });
}

MV_API uint32_t mv_pub_getconn(mv_publisher_t *publisher, mv_conn_t **conn)
{
    return api::guarded([&] {
        return publisher == nullptr || conn == nullptr ? MV_ERR_INVALIDARGUMENT : publisher->getconn(conn);
    });
}

MV_API uint32_t mv_pub_get(const char *name, mv_publisher_t **publisher)
{
    // Neither pointer is tested here; both go to lookupObject together with the registry getter
    // for publishers.
    return api::guarded([&] { return api::lookupObject(name, publisher, &Registry::getPublisher); });
}

MV_API uint32_t mv_pub_getname(mv_publisher_t *publisher, const char **name)
{
    return api::guarded([&] {
        return publisher == nullptr || name == nullptr ? MV_ERR_INVALIDARGUMENT : api::objectName(publisher, name);
    });
}

} // extern "C"
