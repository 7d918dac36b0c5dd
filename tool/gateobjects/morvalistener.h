// Wrapper of a listener: made on its connection wrapper's handle with
// GateCallback and itself as the user data, so the library's messages reach
// HandleMessage on the thread that pumps the connection.
#pragma once

#include "morvacustom.h"

namespace glintor {

class tMorvaListener : public tMorvaCustom {
public:
    tMorvaListener(tMorvaConnection *connection, std::string url);
    ~tMorvaListener() override;

    const mv_scheme_desc_t *GetScheme() override;
    // One library message; the record lives only during the call.  Message
    // types without a handler are ignored.
    virtual void HandleMessage(const mv_msg_t &) {}

    mv_listener_t *ListenerHandle() const { return handle_.Get(); }

protected:
    tLibObject &libObject() override { return handle_; }
    const tLibObject &libObject() const override { return handle_; }
    uint32_t libNew() override;

private:
    tLibHandle<mv_listener_t> handle_{{mv_lsn_destroy, mv_lsn_open, mv_lsn_close, mv_lsn_getstate}};
};

// The callback of every listener the tool makes: hands the message to the
// tMorvaListener in `user_data` and answers 0.  An exception of a handler is
// kept (it must not unwind through the library) and rethrown to the caller
// of the library call by RethrowCallbackError.
uint32_t GateCallback(mv_conn_t *connection, mv_listener_t *listener, const mv_msg_t *message,
                      void *user_data);
void RethrowCallbackError();

} // namespace glintor
