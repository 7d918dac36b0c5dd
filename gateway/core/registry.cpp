/*
 * Keeps the names, objects and loggers of an environment in step. Each entry lives in three
 * containers: the map of its kind, the shared set names_, which makes a name unique across kinds,
 * and the set objects_, which answers isRegistered by pointer. Registering and removing change all
 * three under the recursive lock, and a registration undoes its part when an insert throws.
 * Loggers also carry a count that getLogger raises and releaseLogger lowers. Messages go to
 * messages_ while it is set.
 */
#include "core/registry.h"

#include <cinttypes>

#include "scheme/formatter.h"

namespace morva {
namespace {

// Pointers print as "0x" and hexadecimal digits on every C library ("%p"
// adds its own "0x" on some), so the messages say "0x%" PRIxPTR.
uintptr_t address(const void *pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

} // namespace

void Registry::setMessageLogger(mv_logger_t *logger)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    messages_ = logger;
}

void Registry::claim(const std::string &name, const void *pointer)
{
    // The caller holds the lock and has checked that the name is free, so erasing it on failure
    // cannot remove another entry's name.
    names_.insert(name);
    try {
        objects_.insert(pointer);
    } catch (...) {
        names_.erase(name);
        throw;
    }
}

template <class T>
uint32_t Registry::registerObject(ObjectTable<T> &table, const std::string &name, T *object)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A connection called "feed" therefore blocks a listener called "feed" as well.
    if (names_.count(name) != 0) {
        if (messages_ != nullptr)
            messages_->error("Register of the %s failed with error: name %s already in use.", table.kind,
                             name.c_str());
        return MV_ERR_DUPLICATEID;
    }
    // The iterator is kept so that this entry can be taken out again if claim throws; claim has
    // undone its own inserts by then.
    auto entry = table.byName.emplace(name, object).first;
    try {
        claim(name, object);
    } catch (...) {
        table.byName.erase(entry);
        throw;
    }
    if (messages_ != nullptr)
        messages_->info("New %s was registered: %s.", table.kind, name.c_str());
    return MV_ERR_OK;
}

template <class T>
uint32_t Registry::unregisterObject(ObjectTable<T> &table, T *object)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The map is ordered by name, so the object is found by comparing pointers one by one. The
    // pointer is not dereferenced, so an unknown one just leads to the error below.
    for (auto it = table.byName.begin(); it != table.byName.end(); ++it) {
        if (it->second != object)
            continue;
        if (messages_ != nullptr)
            messages_->info("%s was unregistered: 0x%" PRIxPTR ".", table.capitalKind, address(object));
        // it->first is the key inside the map entry, so the entry itself must go last.
        names_.erase(it->first);
        objects_.erase(object);
        table.byName.erase(it);
        return MV_ERR_OK;
    }
    if (messages_ != nullptr)
        messages_->error("Unregistering failed: %s not found 0x%" PRIxPTR ".", table.kind, address(object));
    return MV_ERR_INVALIDARGUMENT;
}

template <class T>
T *Registry::lookup(ObjectTable<T> &table, const std::string &name)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Only the table of the requested kind is searched: getListener for a name held by a
    // connection logs an error and gives null.
    auto it = table.byName.find(name);
    if (it != table.byName.end())
        return it->second;
    if (messages_ != nullptr)
        messages_->error("%s failed: %s not found %s.", table.lookupName, table.kind, name.c_str());
    return nullptr;
}

uint32_t Registry::registerConnection(const std::string &name, mv_conn_t *connection)
{
    return registerObject(connections_, name, connection);
}

uint32_t Registry::registerListener(const std::string &name, mv_listener_t *listener)
{
    return registerObject(listeners_, name, listener);
}

uint32_t Registry::registerPublisher(const std::string &name, mv_publisher_t *publisher)
{
    return registerObject(publishers_, name, publisher);
}

uint32_t Registry::registerLogger(const std::string &category, mv_logger_t *logger)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (names_.count(category) != 0) {
        if (messages_ != nullptr)
            messages_->error("Register of the logger failed with error: category %s already in use.",
                             category.c_str());
        return MV_ERR_DUPLICATEID;
    }
    auto entry = loggers_.emplace(category, LoggerEntry{logger, 1}).first;
    try {
        claim(category, logger);
    } catch (...) {
        loggers_.erase(entry);
        throw;
    }
    if (messages_ != nullptr)
        messages_->info("New logger was registered: %s.", category.c_str());
    return MV_ERR_OK;
}

uint32_t Registry::unregisterConnection(mv_conn_t *connection)
{
    return unregisterObject(connections_, connection);
}

uint32_t Registry::unregisterListener(mv_listener_t *listener)
{
    return unregisterObject(listeners_, listener);
}

uint32_t Registry::unregisterPublisher(mv_publisher_t *publisher)
{
    return unregisterObject(publishers_, publisher);
}

mv_conn_t *Registry::getConn(const std::string &name)
{
    return lookup(connections_, name);
}

mv_listener_t *Registry::getListener(const std::string &name)
{
    return lookup(listeners_, name);
}

mv_publisher_t *Registry::getPublisher(const std::string &name)
{
    return lookup(publishers_, name);
}

mv_logger_t *Registry::getLogger(const std::string &category)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (names_.count(category) != 0) {
        auto it = loggers_.find(category);
        if (it == loggers_.end())
            return nullptr;
        ++it->second.references;
        return it->second.logger;
    }
    mv_logger_t *logger = loggerFactory_.makeDefaultLogger(category);
    try {
        // Registering sets the count to 1, which is the reference this call hands out, so it is
        // not raised again. The lock held since the check above keeps another thread from
        // registering the category in between.
        registerLogger(category, logger);
    } catch (...) {
        delete logger;
        throw;
    }
    return logger;
}

uint32_t Registry::releaseLogger(mv_logger_t *logger)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = loggers_.begin();
    while (it != loggers_.end() && it->second.logger != logger)
        ++it;
    if (it == loggers_.end()) {
        if (messages_ != nullptr)
            messages_->error("Unregistering failed: logger not found 0x%" PRIxPTR ".", address(logger));
        return MV_ERR_INVALIDARGUMENT;
    }
    // After two getLogger calls for one new category the count is 2: the first release leaves 1
    // and returns MV_ERR_MORE, the second leaves 0 and removes the entry.
    uint32_t left = --it->second.references;
    if (messages_ != nullptr) {
        messages_->info("Logger was unregistered: 0x%" PRIxPTR ".", address(logger));
        messages_->info("Logger ref count after release: 0x%d.", static_cast<int>(left));
    }
    if (left > 0)
        return MV_ERR_MORE;
    names_.erase(it->first);
    objects_.erase(logger);
    loggers_.erase(it);
    return MV_ERR_OK;
}

bool Registry::isRegistered(const void *pointer)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return objects_.count(pointer) != 0;
}

std::string Registry::nextNoname()
{
    uint64_t number;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Numbers are not reused: the counter only grows, even when the registration that follows
        // fails.
        number = ++nameCounter_;
    }
    // Room enough: "noname", at most 20 digits and the terminating zero take 27 characters.
    char name[32];
    format(name, sizeof name, "noname%llu", static_cast<unsigned long long>(number));
    return name;
}

} // namespace morva
