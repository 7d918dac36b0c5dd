/*
 * Keeps a router connection's library object going and supplies the lifecycle that subclasses
 * reuse through the virtual libObject, libNew and libDestroy. Step reads the object's state and
 * takes one action for it, so a caller repeats it to bring a closed or failed object back. Open,
 * Close and Step share opened_ and openParams_: the flag lets one successful Open be followed by
 * one Close, and the parameters outlast both.
 */
#include "morvaconnection.h"

namespace glintor {

tMorvaConnection::tMorvaConnection(std::string url) : tMorvaObject(std::move(url))
{
    // While this constructor runs, the virtual call lands in this class's libNew, which is why
    // subclasses take the DeferHandle constructor and call NewHandle themselves.
    createResult_ = NewHandle();
}

tMorvaConnection::tMorvaConnection(std::string url, DeferHandle) : tMorvaObject(std::move(url)) {}

tMorvaConnection::~tMorvaConnection()
{
    // In a subclass object handle_ was never made, so both calls stop at their Exists check.
    Close();
    FreeHandle();
}

int tMorvaConnection::GetState()
{
    if (!libObject().Exists())
        return -1;
    uint32_t state = 0;
    if (libObject().State(&state) != MV_ERR_OK)
        return -1;
    return static_cast<int>(state);
}

uint32_t tMorvaConnection::NewHandle()
{
    if (libObject().Exists())
        return MV_ERR_INTERNAL;
    return libNew();
}

uint32_t tMorvaConnection::FreeHandle()
{
    if (!libObject().Exists())
        return MV_ERR_INTERNAL;
    return libDestroy();
}

uint32_t tMorvaConnection::Process(uint32_t timeout)
{
    if (!handle_.Exists())
        return MV_ERR_INTERNAL;
    return mv_conn_process(handle_.Get(), timeout, 0);
}

uint32_t tMorvaConnection::Open(const std::string &params)
{
    openParams_ = params;
    if (!libObject().Exists() || opened_)
        return MV_ERR_INTERNAL;
    const uint32_t result = libObject().Open(params.c_str());
    opened_ = result == MV_ERR_OK;
    return result;
}

uint32_t tMorvaConnection::Close()
{
    if (!libObject().Exists() || !opened_)
        return MV_ERR_INTERNAL;
    const uint32_t result = libObject().Close();
    // Cleared even after a failed close, or Open would refuse every later attempt.
    opened_ = false;
    return result;
}

uint32_t tMorvaConnection::Step(uint32_t timeout, TStepAction &action)
{
    action = saNone;
    switch (GetState()) {
    case MV_STATE_CLOSED:
        // An object the library closed by itself (its link went, its read
        // ended) is no longer open for the wrapper either.
        opened_ = false;
        action = saOpen;
        // Open assigns to openParams_, so it gets a copy rather than a reference to the member it
        // overwrites.
        return Open(std::string(openParams_));
    case MV_STATE_ERROR:
        action = saClose;
        return Close();
    case MV_STATE_OPENING:
        action = saWait;
        return MV_ERR_OK;
    case MV_STATE_ACTIVE:
        return Process(timeout);
    default:
        return MV_ERR_INTERNAL;
    }
}

uint32_t tMorvaConnection::libNew()
{
    mv_conn_t *made = nullptr;
    const uint32_t result = mv_conn_new(Url().c_str(), &made);
    return handle_.Keep(result, made);
}

} // namespace glintor
