/*
 * Turns posted records into login and logout calls on the platform connection. It has no scheme,
 * so records come from msgalloc and the client sets their msg_id itself. It can be made without a
 * connection, but opening and posting both ask the connection for its current state and refuse
 * unless it is active.
 */
#include "publisher_w6sys.h"

#include <cstring>
#include <string>

#include "core/object_url.h"
#include "connection/library_connection.h"
#include "raw_format_composer.h"
#include "w6sys.h"

namespace morva {

PublisherW6Sys::PublisherW6Sys()
    : MorvaObj("morva.publisher", static_cast<mv_publisher_t *>(this)),
      records_(*this, std::make_unique<RawFormatComposer>())
{
}

uint32_t PublisherW6Sys::init(mv_conn_t *conn, const char *url)
{
    logInfo("init: init publisher.");
    W6Connection *connection = nullptr;
    if (!takeInitConnection(*this, conn, true, connection))
        return MV_ERR_UNSUPPORTED;
    ObjectUrl parsed;
    const InitUrlRule rule{"w6sys", nullptr, "init: failed, unsupported proto was input."};
    if (uint32_t code = parseInitUrl(url, rule, parsed); code != MV_ERR_OK)
        return code;
    // Set last, so a refused URL leaves the previous connection in place. It may be null, which is
    // why connectionActive tests for it.
    connection_ = connection;
    return MV_ERR_OK;
}

uint32_t PublisherW6Sys::done()
{
    logInfo("done: done publisher.");
    // A client that closed before destroying, as it should, is not told
    // off for it.
    if (state_ != MV_STATE_CLOSED)
        close();
    return MV_ERR_OK;
}

// False has two meanings that the code tells apart: an error means the state could not be read,
// while MV_ERR_OK means that there is no connection or that it is not active.
bool PublisherW6Sys::connectionActive(uint32_t &code) const
{
    code = MV_ERR_OK;
    if (connection_ == nullptr)
        return false;
    uint32_t state = MV_STATE_CLOSED;
    code = connection_->getstate(&state);
    return code == MV_ERR_OK && state == MV_STATE_ACTIVE;
}

uint32_t PublisherW6Sys::open(const char *)
{
    logInfo("open: open publisher.");
    if (state_ != MV_STATE_CLOSED) {
        logError("open: connection state %d != MV_STATE_CLOSED.", static_cast<int>(state_));
        return MV_ERR_INCORRECTSTATE;
    }
    uint32_t code = MV_ERR_OK;
    if (!connectionActive(code)) {
        // A state that could not be read leaves the publisher closed, so open can simply be tried
        // again. An inactive connection puts it in the error state instead, and it must be closed
        // before the next open.
        if (code != MV_ERR_OK)
            return code;
        logError("open: connection state is not MV_STATE_ACTIVE.");
        logInfo("open: publisher state changed to MV_STATE_ERROR.");
        state_ = MV_STATE_ERROR;
        return MV_ERR_INCORRECTSTATE;
    }
    state_ = MV_STATE_ACTIVE;
    logInfo("open: publisher state changed to MV_STATE_ACTIVE.");
    return MV_ERR_OK;
}

uint32_t PublisherW6Sys::close()
{
    logInfo("close: close publisher.");
    // Only the closed state is refused, so close also leads out of the error state.
    if (state_ == MV_STATE_CLOSED) {
        logError("close: incorrect state. state is MV_STATE_CLOSED.");
        return MV_ERR_INCORRECTSTATE;
    }
    logInfo("open: connection state changed to MV_STATE_CLOSED.");
    state_ = MV_STATE_CLOSED;
    return MV_ERR_OK;
}

uint32_t PublisherW6Sys::getstate(uint32_t *state)
{
    *state = state_;
    return MV_ERR_OK;
}

uint32_t PublisherW6Sys::getscheme(const mv_scheme_desc_t **scheme)
{
    *scheme = nullptr;
    return MV_ERR_OK;
}

uint32_t PublisherW6Sys::getconn(mv_conn_t **conn)
{
    *conn = connection_;
    return MV_ERR_OK;
}

uint32_t PublisherW6Sys::msgalloc(uint32_t type, size_t size, mv_msg_data_t **msg)
{
    return records_.alloc(type, size, msg);
}

uint32_t PublisherW6Sys::msgnew(uint32_t, const void *, mv_msg_data_t **)
{
    return MV_ERR_UNSUPPORTED;
}

uint32_t PublisherW6Sys::msgfree(mv_msg_data_t *msg)
{
    return records_.free(msg);
}

uint32_t PublisherW6Sys::post(mv_msg_data_t *msg, uint32_t)
{
    uint32_t code = MV_ERR_OK;
    // The connection is asked again at each post because it may have dropped since the open. The
    // publisher's own state is not consulted, and both kinds of failure give the same code.
    if (!connectionActive(code))
        return MV_ERR_INCORRECTSTATE;
    if (msg->type != MV_MSG_DATA)
        return MV_ERR_INVALIDARGUMENT;
    if (msg->msg_id == MV_SYSPOST_LOGIN) {
        // The login text ends at the first zero byte, and never past the
        // record's data, whether or not the client ended it.
        const auto *data = static_cast<const char *>(msg->data);
        // Null data gives an empty login, since a std::string must not be built from a null
        // pointer.
        std::string login = data != nullptr ? std::string(data, strnlen(data, msg->data_size)) : std::string();
        uint32_t unused = 0;
        code = W6MQLogin(connection_->handle(), login.c_str(), &unused);
    } else {
        // Any id other than the login id ends up here, and the record's data is not read.
        code = W6MQLogout(connection_->handle());
    }
    return code == W6ERR_OK ? MV_ERR_OK : MV_ERR_INVALIDARGUMENT;
}

} // namespace morva
