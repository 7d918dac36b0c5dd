/*
 * Makes a listener on its connection's handle and carries the library's messages into
 * HandleMessage. An exception thrown there is parked in one slot shared by all listeners, and
 * RethrowCallbackError, called after the library call has returned, throws it on.
 */
#include "morvalistener.h"

#include <exception>
#include <utility>

namespace glintor {
namespace {

// The first handler error since the last RethrowCallbackError.  Callbacks
// run on the user-interface thread only.
std::exception_ptr &pendingError()
{
    static std::exception_ptr error;
    return error;
}

} // namespace

tMorvaListener::tMorvaListener(tMorvaConnection *connection, std::string url)
    : tMorvaCustom(connection, std::move(url))
{
    // Called here, not in a base constructor, so that libNew and handle_ of this class are in
    // place.
    NewHandle();
}

tMorvaListener::~tMorvaListener()
{
    Close();
    FreeHandle();
}

const mv_scheme_desc_t *tMorvaListener::GetScheme()
{
    const mv_scheme_desc_t *scheme = nullptr;
    if (handle_.Exists())
        mv_lsn_getscheme(handle_.Get(), &scheme);
    return scheme;
}

uint32_t tMorvaListener::libNew()
{
    if (!Connection())
        return MV_ERR_INTERNAL;
    mv_listener_t *made = nullptr;
    // The library keeps this object's address as user data, so the wrapper must stay where it is
    // while the handle lives.
    const uint32_t result = mv_lsn_new(Connection()->Handle(), Url().c_str(), GateCallback, this, &made);
    return handle_.Keep(result, made);
}

uint32_t GateCallback(mv_conn_t *, mv_listener_t *, const mv_msg_t *message, void *user_data)
{
    if (!user_data || !message)
        return 0;
    try {
        static_cast<tMorvaListener *>(user_data)->HandleMessage(*message);
    } catch (...) {
        // Only the first error is kept; later ones are dropped until the slot is emptied.
        if (!pendingError())
            pendingError() = std::current_exception();
    }
    return 0;
}

void RethrowCallbackError()
{
    // The slot is emptied before the throw, so an error is reported once and the next one can be
    // stored.
    if (std::exception_ptr error = std::exchange(pendingError(), nullptr))
        std::rethrow_exception(error);
}

} // namespace glintor
