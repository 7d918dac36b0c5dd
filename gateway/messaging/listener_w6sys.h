// The system-message listener ("w6sys://"): turns changes of its
// connection's platform status word into MV_MSG_DATA status messages for
// the client callback (local link opened or closed, router link up or down).
// It may be made without a connection; it then delivers only its OPEN and
// CLOSE notices.
//
// Thread rule: no lock; the listener belongs to its connection's pumping
// thread.  Its callback runs inside mv_conn_process, or inside whatever call
// made the connection read its state, on that thread.
#pragma once

#include <cstdint>

#include "connection/message_listener.h"
#include "connection/state_listener.h"
#include "core/morva_obj.h"
#include "morva.h"
#include "record_allocator.h"

namespace morva {

class W6Connection;

class ListenerW6Sys : public mv_listener_t, public MorvaObj {
public:
    ListenerW6Sys();
    ~ListenerW6Sys() override;

    uint32_t init(mv_conn_t *conn, const char *url, mv_callback_t cb, void *user_data) override;
    uint32_t done() override;
    uint32_t open(const char *settings) override;
    uint32_t close() override;
    uint32_t getstate(uint32_t *state) override;
    uint32_t getscheme(const mv_scheme_desc_t **scheme) override;
    uint32_t setcallback(mv_callback_t cb, void *user_data) override;
    uint32_t getconn(mv_conn_t **conn) override;

private:
    // Every message the connection pulls makes it read its state, so that
    // status changes reach the state listener while messages flow.
    class MsgListener : public IMessageListener {
    public:
        uint32_t onMessage(W6HCONN handle, W6HMSG message, void *parameter) override;
    };
    class StateListener : public IStateListener {
    public:
        uint32_t onStatusChange(uint32_t status, void *parameter) override;
    };

    void onStatusChange(uint32_t status);
    // The status message `msgId` with `size` data bytes copied from `data`,
    // or null when it cannot be allocated (logged).
    mv_msg_data_t *statusMessage(uint32_t msgId, const void *data, size_t size);
    mv_msg_data_t *routerUpMessage();
    void deliverStatus(mv_msg_data_t *record);
    void withdraw();
    void notify(uint32_t type, const char *operation);

    W6Connection *connection_ = nullptr;
    mv_callback_t callback_ = nullptr;
    void *userData_ = nullptr;
    uint32_t state_ = MV_STATE_CLOSED;
    // Halves of the status word last seen; kept across close and open.
    uint32_t lastLow_ = 0;
    uint32_t lastHigh_ = 0;
    RecordAllocator records_;
    MsgListener msgListener_;
    StateListener stateListener_;
};

} // namespace morva
