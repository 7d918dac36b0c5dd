// Composer of message bodies: allocates message records and turns a record
// into a body.  Composers log nothing; callers log the codes they return.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morva.h"

namespace morva {

class IMQFormatComposer {
public:
    virtual ~IMQFormatComposer();
    // A zero-filled record with `size` data bytes, freed with free().
    virtual uint32_t alloc(size_t size, mv_msg_data_t **record) = 0;
    // Composes the body of the record's data laid out by `descriptor`.
    virtual uint32_t compose(mv_msg_data_t *record, const mv_message_desc_t *descriptor) = 0;
    // Releases a record of alloc() with its extra body buffer.
    virtual uint32_t free(mv_msg_data_t *record);
};

} // namespace morva
