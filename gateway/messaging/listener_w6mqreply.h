// A reply listener ("w6mqreply://;ref=<publisher>"): delivers the replies
// and reply time-outs of one message publisher to a client callback, with
// reply bodies of the binary format parsed into records laid out by the
// publisher's scheme.  It registers with the publisher only (as a reply
// handler, from open to close), never with the connection.
//
// Lifetime: the publisher tells its handlers when it closes or goes, and
// the listener then forgets it; the listener leaves the publisher's handler
// set when it closes, so neither keeps a pointer to the other once gone.
//
// Thread rule: no lock; the listener belongs to its connection's pumping
// thread.  Its callback runs while the publisher walks its handlers and must
// not close or destroy this listener, the publisher's other reply listeners
// or the publisher.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/morva_obj.h"
#include "imq_format_parser.h"
#include "ireply_listener.h"
#include "morva.h"

namespace morva {

class PublisherW6MQ;

class ListenerW6MQReply : public mv_listener_t, public MorvaObj {
public:
    ListenerW6MQReply();
    ~ListenerW6MQReply() override;

    uint32_t init(mv_conn_t *conn, const char *url, mv_callback_t cb, void *user_data) override;
    uint32_t done() override;
    uint32_t open(const char *settings) override;
    uint32_t close() override;
    uint32_t getstate(uint32_t *state) override;
    uint32_t getscheme(const mv_scheme_desc_t **scheme) override;
    uint32_t getconn(mv_conn_t **conn) override;

private:
    // The listener's handler in its publisher's set.
    class ReplyListener : public IReplyListener {
    public:
        uint32_t onReply(const mv_msg_data_t *record, void *parameter) override;
        void onPublisherClose(void *parameter) override;
    };

    uint32_t onReply(const mv_msg_data_t *record);
    uint32_t deliverParsed(const mv_msg_data_t *record);
    uint32_t deliver(const mv_msg_t *msg);
    // OPEN and CLOSE notices; a non-zero answer is logged for `operation`.
    void notify(uint32_t type, const char *operation);

    mv_conn_t *connection_ = nullptr;
    mv_callback_t callback_ = nullptr;
    void *userData_ = nullptr;
    uint32_t state_ = MV_STATE_CLOSED;
    std::string ref_;
    PublisherW6MQ *publisher_ = nullptr;
    bool binary_ = true;
    std::unique_ptr<IMQFormatParser> parser_;
    ReplyListener replyListener_;
};

} // namespace morva
