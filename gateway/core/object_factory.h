// Makes connections, listeners and publishers from URLs: picks the class by
// the URL's scheme, lets the object initialise itself, names it and enters
// it into the registry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morva.h"

namespace morva {

class Environment;
struct ObjectUrl;

struct ConnectionClass {
    const char *scheme;
    uint32_t kind; // written into the record before init
    mv_conn_t *(*create)();
};

struct ListenerClass {
    const char *scheme;
    mv_listener_t *(*create)();
};

struct PublisherClass {
    const char *scheme;
    mv_publisher_t *(*create)();
};

// Creator for a class table entry.
template <class Object, class Handle>
Handle *createObject()
{
    return new Object();
}

// Thread rule: init runs outside the registry lock; naming and registering
// take it.  On any failure the out pointer is null and nothing stays
// registered or alive.
class ObjectFactory {
public:
    ObjectFactory(std::vector<ConnectionClass> connections, std::vector<ListenerClass> listeners,
                  std::vector<PublisherClass> publishers);

    // The classes of the library.
    static const ObjectFactory &library();

    // The URL and out pointer are checked by the caller.
    uint32_t newConnection(Environment &environment, const char *url, mv_conn_t **out) const;
    uint32_t newListener(Environment &environment, mv_conn_t *connection, const char *url,
                         mv_callback_t callback, void *userData, mv_listener_t **out) const;
    uint32_t newPublisher(Environment &environment, mv_conn_t *connection, const char *url,
                          mv_publisher_t **out) const;

private:
    std::vector<ConnectionClass> connections_;
    std::vector<ListenerClass> listeners_;
    std::vector<PublisherClass> publishers_;
};

} // namespace morva
