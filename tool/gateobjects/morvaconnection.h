// Wrapper of a router connection, and the lifecycle that listener and
// publisher wrappers share with it: the library object is made in the
// constructor and destroyed in the destructor; in between, Step opens a
// closed object with the last parameters, closes one in error, waits while
// it opens and processes it while it is active.  Used on the user-interface
// thread only.
#pragma once

#include "libhandle.h"
#include "morvaobject.h"

#include <morva.h>

#include <cstdint>
#include <string>

namespace glintor {

// What a Step did.
enum TStepAction { saNone = 0, saOpen = 1, saWait = 2, saClose = 3 };

class tMorvaConnection : public tMorvaObject {
public:
    // Creates the library connection; a URL the library refuses leaves the
    // wrapper without a handle (GetState -1, Step MV_ERR_INTERNAL).
    explicit tMorvaConnection(std::string url);
    ~tMorvaConnection() override;

    int GetState() override;
    // MV_ERR_INTERNAL when a handle exists already; else the library's result.
    uint32_t NewHandle();
    // MV_ERR_INTERNAL without a handle; the handle is gone afterwards whatever
    // the library said.
    uint32_t FreeHandle();
    virtual uint32_t Process(uint32_t timeout);
    // Remembers `params` even when the open is refused: a later Step reopens
    // with them.  MV_ERR_INTERNAL without a handle or when already opened.
    virtual uint32_t Open(const std::string &params);
    // MV_ERR_INTERNAL without a handle or when not opened; not opened
    // afterwards whatever the library said.
    virtual uint32_t Close();
    virtual uint32_t Step(uint32_t timeout, TStepAction &action);

    bool HasHandle() const { return libObject().Exists(); }
    // The library's answer when the wrapper made its object.
    uint32_t CreateResult() const { return createResult_; }
    mv_conn_t *Handle() const { return handle_.Get(); }
    bool Opened() const { return opened_; }
    const std::string &OpenParams() const { return openParams_; }
    void SetOpenParams(std::string params) { openParams_ = std::move(params); }

protected:
    // For listener and publisher wrappers, which make their own kind of
    // handle in their constructors.
    struct DeferHandle {};
    tMorvaConnection(std::string url, DeferHandle);

    // The wrapped library object.  A subclass with its own kind of object
    // answers its own and frees it in its own destructor (Close, then
    // FreeHandle), since a base destructor no longer reaches the override.
    virtual tLibObject &libObject() { return handle_; }
    virtual const tLibObject &libObject() const { return handle_; }
    virtual uint32_t libNew();
    // A subclass frees what hangs on its object first.
    virtual uint32_t libDestroy() { return libObject().Destroy(); }

private:
    tLibHandle<mv_conn_t> handle_{{mv_conn_destroy, mv_conn_open, mv_conn_close, mv_conn_getstate}};
    uint32_t createResult_ = MV_ERR_OK;
    bool opened_ = false;
    std::string openParams_;
};

} // namespace glintor
