// The system publisher ("w6sys://"): logs the connection in to the router
// or out of it by posting a message (msg_id MV_SYSPOST_LOGIN with the login
// text as data, any other id logs out).  It has no scheme.
//
// Thread rule: no lock; the publisher belongs to its connection's pumping
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/morva_obj.h"
#include "morva.h"
#include "record_allocator.h"

namespace morva {

class W6Connection;

class PublisherW6Sys : public mv_publisher_t, public MorvaObj {
public:
    PublisherW6Sys();

    uint32_t init(mv_conn_t *conn, const char *url) override;
    uint32_t done() override;
    uint32_t open(const char *settings) override;
    uint32_t close() override;
    uint32_t getstate(uint32_t *state) override;
    uint32_t getscheme(const mv_scheme_desc_t **scheme) override;
    uint32_t msgalloc(uint32_t type, size_t size, mv_msg_data_t **msg) override;
    uint32_t msgnew(uint32_t key_kind, const void *key, mv_msg_data_t **msg) override;
    uint32_t msgfree(mv_msg_data_t *msg) override;
    uint32_t post(mv_msg_data_t *msg, uint32_t flags) override;
    uint32_t getconn(mv_conn_t **conn) override;

private:
    // Whether the connection reports MV_STATE_ACTIVE; `code` receives the
    // connection's failure.
    bool connectionActive(uint32_t &code) const;

    W6Connection *connection_ = nullptr;
    uint32_t state_ = MV_STATE_CLOSED;
    RecordAllocator records_;
};

} // namespace morva
