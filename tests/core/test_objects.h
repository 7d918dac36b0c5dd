// Small library-style objects for tests of the factory, the registry and the
// exported object functions: each records what was called and answers with
// the codes the test sets.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "core/morva_obj.h"
#include "core/object_factory.h"
#include "core/object_url.h"
#include "morva.h"

namespace testobj {

// What the next object made will answer, and what the objects saw.  Objects
// may be made and deleted on several threads at once.
struct Script {
    std::atomic<uint32_t> initResult{MV_ERR_OK};
    std::atomic<uint32_t> doneResult{MV_ERR_OK};
    std::atomic<int> inits{0};
    std::atomic<int> dones{0};
    std::atomic<int> deletes{0};
    std::string lastUrl;                 // guarded by lock
    mv_conn_t *lastConnection = nullptr; // guarded by lock
    std::mutex lock;

    void reset()
    {
        initResult = MV_ERR_OK;
        doneResult = MV_ERR_OK;
        inits = 0;
        dones = 0;
        deletes = 0;
        lastUrl.clear();
        lastConnection = nullptr;
    }

    void sawInit(const char *url, mv_conn_t *conn)
    {
        ++inits;
        std::lock_guard<std::mutex> guard(lock);
        lastUrl = url;
        lastConnection = conn;
    }
};

inline Script &script()
{
    static Script s;
    return s;
}

inline void takeName(morva::MorvaObj &object, const char *url)
{
    morva::ObjectUrl parsed;
    if (morva::parseurl(url, parsed))
        object.setName(parsed.param("name"));
}

// What the three test classes share: the script's counts and answers, the
// name taken from the URL, and an open and close that always succeed.
template <class Handle>
class Scripted : public Handle, public morva::MorvaObj {
public:
    explicit Scripted(const char *category) : MorvaObj(category, static_cast<Handle *>(this)) {}
    ~Scripted() override { ++script().deletes; }
    uint32_t done() override
    {
        ++script().dones;
        return script().doneResult;
    }
    uint32_t open(const char *) override { return MV_ERR_OK; }
    uint32_t close() override { return MV_ERR_OK; }

protected:
    uint32_t scriptedInit(const char *url, mv_conn_t *conn)
    {
        script().sawInit(url, conn);
        takeName(*this, url);
        return script().initResult;
    }
};

class Connection : public Scripted<mv_conn_t> {
public:
    Connection() : Scripted("morva.connection") {}
    uint32_t init(const char *url) override { return scriptedInit(url, nullptr); }
    uint32_t getstate(uint32_t *state) override
    {
        *state = this->state;
        return MV_ERR_OK;
    }
    uint32_t process(uint32_t) override { return MV_ERR_TIMEOUT; }
};

class Listener : public Scripted<mv_listener_t> {
public:
    Listener() : Scripted("morva.listener") {}
    uint32_t init(mv_conn_t *conn, const char *url, mv_callback_t, void *) override
    {
        conn_ = conn;
        return scriptedInit(url, conn);
    }
    uint32_t getstate(uint32_t *state) override
    {
        *state = MV_STATE_CLOSED;
        return MV_ERR_OK;
    }
    uint32_t getscheme(const mv_scheme_desc_t **scheme) override
    {
        *scheme = nullptr;
        return MV_ERR_OK;
    }
    uint32_t getconn(mv_conn_t **conn) override
    {
        *conn = conn_;
        return MV_ERR_OK;
    }

private:
    mv_conn_t *conn_ = nullptr;
};

class Publisher : public Scripted<mv_publisher_t> {
public:
    Publisher() : Scripted("morva.publisher") {}
    uint32_t init(mv_conn_t *conn, const char *url) override { return scriptedInit(url, conn); }
    uint32_t getstate(uint32_t *state) override
    {
        *state = MV_STATE_CLOSED;
        return MV_ERR_OK;
    }
    uint32_t getscheme(const mv_scheme_desc_t **scheme) override
    {
        *scheme = nullptr;
        return MV_ERR_OK;
    }
    uint32_t msgalloc(uint32_t, size_t, mv_msg_data_t **) override { return MV_ERR_UNSUPPORTED; }
    uint32_t msgnew(uint32_t, const void *, mv_msg_data_t **) override { return MV_ERR_UNSUPPORTED; }
    uint32_t msgfree(mv_msg_data_t *) override { return MV_ERR_OK; }
    uint32_t post(mv_msg_data_t *, uint32_t) override { return MV_ERR_UNSUPPORTED; }
    uint32_t getconn(mv_conn_t **conn) override
    {
        *conn = nullptr;
        return MV_ERR_OK;
    }
};

// A factory that knows the test classes under "tcon" (kind w6tcp), "tlsn" and
// "tpub".
inline const morva::ObjectFactory &factory()
{
    static const morva::ObjectFactory f(
        {{"tcon", MV_CONN_KIND_W6TCP, &morva::createObject<Connection, mv_conn_t>}},
        {{"tlsn", &morva::createObject<Listener, mv_listener_t>}},
        {{"tpub", &morva::createObject<Publisher, mv_publisher_t>}});
    return f;
}

} // namespace testobj
