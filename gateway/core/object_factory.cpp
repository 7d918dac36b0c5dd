/*
 * Turns a URL into a live, registered object in the same order for each kind: parse, find the
 * class by scheme, create, init, then name and register through registerObject. A unique_ptr holds
 * the object until registration has succeeded, so an early return deletes it. Listeners and
 * publishers first get their connection from boundConnection, which may look it up in the
 * registry. The class tables are constructor arguments, so a factory can also be built with other
 * classes than those of library().
 */
#include "core/object_factory.h"

#include <memory>

#include "connection/w6_connection.h"
#include "core/environment.h"
#include "core/object_url.h"
#include "messaging/listener_w6mqreply.h"
#include "messaging/listener_w6sys.h"
#include "messaging/publisher_w6mq.h"
#include "messaging/publisher_w6sys.h"
#include "replication/listener_w6ordbook.h"
#include "replication/listener_w6repl.h"

namespace morva {
namespace {

// The library's classes by URL scheme.  A scheme that is not listed answers
// MV_ERR_UNSUPPORTED.
std::vector<ConnectionClass> connectionClasses()
{
    return {
        {"w6tcp", MV_CONN_KIND_W6TCP, createObject<W6Connection, mv_conn_t>},
        {"w6lrpcq", MV_CONN_KIND_W6LRPCQ, createObject<W6Connection, mv_conn_t>},
    };
}

std::vector<ListenerClass> listenerClasses()
{
    return {
        {"w6repl", createObject<ListenerW6Repl, mv_listener_t>},
        {"w6mqreply", createObject<ListenerW6MQReply, mv_listener_t>},
        {"w6ordbook", createObject<ListenerW6OrdBook, mv_listener_t>},
        {"w6sys", createObject<ListenerW6Sys, mv_listener_t>},
    };
}

std::vector<PublisherClass> publisherClasses()
{
    return {
        {"w6mq", createObject<PublisherW6MQ, mv_publisher_t>},
        {"w6sys", createObject<PublisherW6Sys, mv_publisher_t>},
    };
}

template <class Class>
const Class *findClass(const std::vector<Class> &classes, const ObjectUrl &url)
{
    // The result points into the factory's own vector, which no method changes after construction,
    // so it stays valid while the object is made. The first entry wins if a scheme is listed
    // twice.
    for (const Class &candidate : classes)
        if (url.isScheme(candidate.scheme))
            return &candidate;
    return nullptr;
}

// A listener or publisher without a connection may name one with conn_ref
// (any value, even empty; a name that is not registered gives null, and the
// class's init decides what that means).
mv_conn_t *boundConnection(Environment &environment, mv_conn_t *connection, const ObjectUrl &url)
{
    // A connection passed by the caller wins, and conn_ref is then not looked up.
    if (connection != nullptr || !url.hasParam("conn_ref"))
        return connection;
    return environment.registry().getConn(url.param("conn_ref"));
}

// Steps after a successful init: name, register, hand out.  A refused or
// failed registration finishes the object with done before it is deleted.
template <class Handle>
uint32_t registerObject(Environment &environment, std::unique_ptr<Handle> object, const ObjectUrl &url,
                        uint32_t (Registry::*enter)(const std::string &, Handle *), Handle **out)
{
    uint32_t code;
    // The try also covers making the name: init has already succeeded, so an exception from
    // nextNoname or a string copy needs done as well.
    try {
        std::string name = url.param("name");
        // param gives the empty text for a missing key, so a URL without a name gets a generated
        // one such as "noname1".
        if (name.empty())
            name = environment.registry().nextNoname();
        code = (environment.registry().*enter)(name, object.get());
    } catch (...) {
        object->done();
        throw;
    }
    if (code != MV_ERR_OK) {
        object->done();
        return code;
    }
    *out = object.release();
    return MV_ERR_OK;
}

} // namespace

ObjectFactory::ObjectFactory(std::vector<ConnectionClass> connections, std::vector<ListenerClass> listeners,
                             std::vector<PublisherClass> publishers)
    : connections_(std::move(connections)), listeners_(std::move(listeners)), publishers_(std::move(publishers))
{
}

const ObjectFactory &ObjectFactory::library()
{
    // Built on the first call and constant from then on, so threads can share it without a lock.
    static const ObjectFactory factory(connectionClasses(), listenerClasses(), publisherClasses());
    return factory;
}

uint32_t ObjectFactory::newConnection(Environment &environment, const char *url, mv_conn_t **out) const
{
    *out = nullptr;
    ObjectUrl parsed;
    if (!parseurl(url, parsed))
        return MV_ERR_INVALIDARGUMENT;
    const ConnectionClass *found = findClass(connections_, parsed);
    if (found == nullptr)
        return MV_ERR_UNSUPPORTED;
    std::unique_ptr<mv_conn_t> object(found->create());
    // Both connection schemes of the library create the same class, so kind is what tells them
    // apart in the record, and it is in place when init runs.
    object->kind = found->kind;
    uint32_t code = object->init(url);
    if (code != MV_ERR_OK)
        return code;
    return registerObject(environment, std::move(object), parsed, &Registry::registerConnection, out);
}

uint32_t ObjectFactory::newListener(Environment &environment, mv_conn_t *connection, const char *url,
                                    mv_callback_t callback, void *userData, mv_listener_t **out) const
{
    *out = nullptr;
    ObjectUrl parsed;
    if (!parseurl(url, parsed))
        return MV_ERR_INVALIDARGUMENT;
    const ListenerClass *found = findClass(listeners_, parsed);
    if (found == nullptr)
        return MV_ERR_UNSUPPORTED;
    // Done only after the scheme is accepted, so an unsupported URL causes no registry lookup and
    // no error message from one.
    connection = boundConnection(environment, connection, parsed);
    std::unique_ptr<mv_listener_t> object(found->create());
    uint32_t code = object->init(connection, url, callback, userData);
    if (code != MV_ERR_OK)
        return code;
    return registerObject(environment, std::move(object), parsed, &Registry::registerListener, out);
}

uint32_t ObjectFactory::newPublisher(Environment &environment, mv_conn_t *connection, const char *url,
                                     mv_publisher_t **out) const
{
    *out = nullptr;
    ObjectUrl parsed;
    if (!parseurl(url, parsed))
        return MV_ERR_INVALIDARGUMENT;
    const PublisherClass *found = findClass(publishers_, parsed);
    if (found == nullptr)
        return MV_ERR_UNSUPPORTED;
    connection = boundConnection(environment, connection, parsed);
    std::unique_ptr<mv_publisher_t> object(found->create());
    // init gets the URL text, not the parsed form, which serves here for the scheme, conn_ref and
    // the name.
    uint32_t code = object->init(connection, url);
    if (code != MV_ERR_OK)
        return code;
    return registerObject(environment, std::move(object), parsed, &Registry::registerPublisher, out);
}

} // namespace morva
