// Wrapper of a publisher, with the message calls the send window needs.
#pragma once

#include "morvacustom.h"

#include <unordered_set>

namespace glintor {

class tMorvaPublisher : public tMorvaCustom {
public:
    tMorvaPublisher(tMorvaConnection *connection, std::string url);
    ~tMorvaPublisher() override;

    const mv_scheme_desc_t *GetScheme() override;
    // A new message of the scheme filled with its defaults, or null.  The
    // caller frees it with MsgFree; messages still out when the publisher is
    // destroyed are freed then, so a send abandoned with its publisher
    // leaks nothing.
    mv_msg_data_t *MsgNew(uint32_t keyKind, const void *key);
    uint32_t MsgFree(mv_msg_data_t *message);
    uint32_t Post(mv_msg_data_t *message, uint32_t flags);

    mv_publisher_t *PublisherHandle() const { return handle_.Get(); }

protected:
    tLibObject &libObject() override { return handle_; }
    const tLibObject &libObject() const override { return handle_; }
    uint32_t libNew() override;
    // Frees the messages still out first.
    uint32_t libDestroy() override;

private:
    tLibHandle<mv_publisher_t> handle_{{mv_pub_destroy, mv_pub_open, mv_pub_close, mv_pub_getstate}};
    std::unordered_set<mv_msg_data_t *> outstanding_;
};

} // namespace glintor
