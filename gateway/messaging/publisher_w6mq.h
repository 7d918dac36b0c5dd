// A message publisher ("w6mq://<service>"): learns the service's message
// scheme at open, hands out message records laid out by it, composes their
// bodies in the configured format, and posts them one-way or expecting a
// reply.  Replies and reply time-outs go to the registered reply handlers
// (the reply listeners bound to the publisher).
//
// Late replies: the platform calls back once per send that expects a reply,
// possibly after this publisher was destroyed.  The context of a send refers
// to the publisher only through its serial number in ReplyRoutes, which the
// destructor withdraws, so a late reply or time-out finds no publisher and
// is dropped (see reply_routes.h).
//
// Thread rule: no lock.  The publisher belongs to its connection's pumping
// thread: every operation and every reply callback runs there.  A reply
// handler (and the client callback behind it) must not open, close or
// destroy the publisher or the reply listeners bound to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "core/morva_obj.h"
#include "ireply_listener.h"
#include "message_catalog.h"
#include "morva.h"
#include "record_allocator.h"
#include "scheme/scheme.h"
#include "w6sys.h"

namespace morva {

class W6Connection;

class PublisherW6MQ : public mv_publisher_t, public MorvaObj {
public:
    PublisherW6MQ();
    ~PublisherW6MQ() override;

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

    // Reply handlers, walked in ascending address order; a second add
    // replaces the parameter.
    void addHandler(IReplyListener *handler, void *parameter);
    void removeHandler(IReplyListener *handler);

    // The message at `index` of the scheme, or null.
    const mv_message_desc_t *message(size_t index) const { return catalog_.byIndex(index); }

    // The platform's reply callback (W6MQReplyFunc).
    static void MsgCallback(W6HMSG reply, void *context);

private:
    static constexpr uint32_t kDefaultTimeoutMs = 60000;

    // Rebuilds the message tables from the scheme descriptor.
    void initScheme();
    // Builds the descriptor from a scheme URL; `optional` makes a scheme the
    // platform does not know no failure (the server's scheme).
    uint32_t loadScheme(const std::string &url, bool optional);
    uint32_t resolveService();
    void dropScheme();
    void stampUser(mv_msg_data_t *msg) const;
    uint32_t setBody(mv_msg_data_t *msg);
    uint32_t send(mv_msg_data_t *msg, uint32_t flags);
    void handleReply(W6HMSG reply, uint32_t userId);
    void deliver(const mv_msg_data_t *record);
    void notifyClosing();

    W6Connection *connection_ = nullptr;
    W6HCONN handle_ = nullptr;
    uint32_t serial_ = 0;
    uint32_t state_ = MV_STATE_CLOSED;
    OwnedDescriptor scheme_;
    MessageCatalog catalog_;
    bool binary_ = true;
    RecordAllocator records_;
    std::map<IReplyListener *, void *> handlers_;
    std::string service_;
    std::string schemeSetting_;
    std::string category_;
    uint32_t timeoutMs_ = kDefaultTimeoutMs;
    std::string serviceAddress_;
};

} // namespace morva
