// Owners of the platform's handles: every handle the library keeps for a
// while, or passes from one step to the next, sits in one of these, so that
// no early return leaks one and cleanup paths are resets.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "w6repl.h"

namespace morva {

template <class Handle, uint32_t (*Free)(Handle)>
struct HandleFree {
    static uint32_t free(Handle handle) { return Free(handle); }
    void operator()(Handle handle) const { Free(handle); }
};

template <class Handle, uint32_t (*Free)(Handle)>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, HandleFree<Handle, Free>>;

using OwnedConnection = Owned<W6HCONN, W6MQFreeConnection>;
using OwnedMessage = Owned<W6HMSG, W6MsgFreeMessage>;
using OwnedParse = Owned<W6HPARSE, W6MsgFreeParse>;
using OwnedScheme = Owned<W6HSCHEME, W6SchemeFreeScheme>;
using OwnedTable = Owned<W6HTABLE, W6SchemeFreeTableScheme>;
using OwnedIndex = Owned<W6HINDEX, W6SchemeFreeIndex>;
using OwnedDatastream = Owned<W6HDATASTREAM, W6ReplFreeDatastream>;

// Frees the owned handle now for a caller that reports the platform's
// answer; a handle whose free failed stays owned, for a later reset.
template <class OwnedHandle>
uint32_t freeNow(OwnedHandle &owned)
{
    uint32_t code = OwnedHandle::deleter_type::free(owned.get());
    if (code == W6ERR_OK)
        static_cast<void>(owned.release());
    return code;
}

// Receives a handle from a platform call that writes it through a pointer:
//   OwnedScheme scheme; W6ReplGetDatastreamScheme(ds, Receiver(scheme));
// The owner takes the handle when the full expression ends, whatever the
// call answered; a call that fails writes no handle.
template <class OwnedHandle>
class Receiver {
public:
    explicit Receiver(OwnedHandle &owner) : owner_(owner) {}
    ~Receiver() { owner_.reset(handle_); }
    Receiver(const Receiver &) = delete;
    Receiver &operator=(const Receiver &) = delete;
    operator typename OwnedHandle::pointer *() { return &handle_; }

private:
    OwnedHandle &owner_;
    typename OwnedHandle::pointer handle_ = nullptr;
};

} // namespace morva
