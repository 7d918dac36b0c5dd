// The environment's registry: named connections, listeners and publishers,
// and the loggers of the log categories with their reference counts.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "morva.h"

namespace morva {

// Makes the logger of a category that has none yet.
class ILoggerFactory {
public:
    virtual ~ILoggerFactory() = default;
    virtual mv_logger_t *makeDefaultLogger(const std::string &category) = 0;
};

// Names of all kinds share one name space.  The registry does not own what
// it holds: destroy functions and logger releases delete.
//
// Lock rule: every operation runs entirely under the registry's recursive
// lock, so factories, destroys and lookups may run on several threads; the
// lock is recursive because making a logger logs, which may take it again.
class Registry {
public:
    explicit Registry(ILoggerFactory &loggerFactory) : loggerFactory_(loggerFactory) {}
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // The process-wide recursive lock of the environment.
    std::recursive_mutex &lock() { return lock_; }

    // Where the registry's own messages go (the environment logger).
    void setMessageLogger(mv_logger_t *logger);

    // MV_ERR_OK, or MV_ERR_DUPLICATEID when the name is in use by any kind.
    uint32_t registerConnection(const std::string &name, mv_conn_t *connection);
    uint32_t registerListener(const std::string &name, mv_listener_t *listener);
    uint32_t registerPublisher(const std::string &name, mv_publisher_t *publisher);
    // Enters the logger with reference count 1.
    uint32_t registerLogger(const std::string &category, mv_logger_t *logger);

    // MV_ERR_OK, or MV_ERR_INVALIDARGUMENT when the object is not registered.
    uint32_t unregisterConnection(mv_conn_t *connection);
    uint32_t unregisterListener(mv_listener_t *listener);
    uint32_t unregisterPublisher(mv_publisher_t *publisher);

    // The object registered under the name for that kind, or null.
    mv_conn_t *getConn(const std::string &name);
    mv_listener_t *getListener(const std::string &name);
    mv_publisher_t *getPublisher(const std::string &name);

    // One more reference to the category's logger, made on first use; null
    // when an object holds the name.
    mv_logger_t *getLogger(const std::string &category);
    // MV_ERR_OK when the last reference went (the caller then deletes the
    // logger), MV_ERR_MORE while references remain, MV_ERR_INVALIDARGUMENT
    // for a logger that is not registered.
    uint32_t releaseLogger(mv_logger_t *logger);

    // Whether the pointer is a registered object or logger.
    bool isRegistered(const void *pointer);

    // "noname1", "noname2", ...
    std::string nextNoname();

private:
    // One kind of object: the texts of its messages and its name map.
    template <class T>
    struct ObjectTable {
        const char *kind;         // "connection"
        const char *capitalKind;  // "Connection"
        const char *lookupName;   // "getConn"
        std::map<std::string, T *> byName;
    };

    struct LoggerEntry {
        mv_logger_t *logger;
        uint32_t references;
    };

    template <class T>
    uint32_t registerObject(ObjectTable<T> &table, const std::string &name, T *object);
    template <class T>
    uint32_t unregisterObject(ObjectTable<T> &table, T *object);
    template <class T>
    T *lookup(ObjectTable<T> &table, const std::string &name);

    // Enters name and pointer, undoing both if the second insert throws.
    void claim(const std::string &name, const void *pointer);

    std::recursive_mutex lock_;
    ILoggerFactory &loggerFactory_;
    mv_logger_t *messages_ = nullptr;
    std::set<std::string> names_;
    std::set<const void *> objects_;
    ObjectTable<mv_conn_t> connections_{"connection", "Connection", "getConn", {}};
    ObjectTable<mv_listener_t> listeners_{"listener", "Listener", "getListener", {}};
    ObjectTable<mv_publisher_t> publishers_{"publisher", "Publisher", "getPublisher", {}};
    std::map<std::string, LoggerEntry> loggers_;
    uint64_t nameCounter_ = 0;
};

} // namespace morva
