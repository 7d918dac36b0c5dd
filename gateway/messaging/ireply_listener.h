// What a message publisher's reply handlers implement: the reply listeners
// bound to it.
#pragma once

#include <cstdint>

#include "morva.h"

namespace morva {

class IReplyListener {
public:
    virtual ~IReplyListener() = default;
    // A reply (MV_MSG_DATA) or a reply time-out (MV_MSG_MQ_TIMEOUT) of a
    // message the publisher posted.  Runs inside the connection's processing
    // on the pumping thread; the record and its body live only during the
    // call.  The result is ignored by the publisher.
    virtual uint32_t onReply(const mv_msg_data_t *record, void *parameter) = 0;
    // The publisher is closing and has already dropped this handler: forget
    // it.
    virtual void onPublisherClose(void *parameter) = 0;
};

} // namespace morva
