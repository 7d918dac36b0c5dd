/*
 * Reserves no composing room beside the data; composing changes nothing and only checks that a
 * record was given, whatever the descriptor.
 */
#include "raw_format_composer.h"

#include "composed_record.h"

namespace morva {

uint32_t RawFormatComposer::alloc(size_t size, mv_msg_data_t **record)
{
    if (!record)
        return MV_ERR_INVALIDARGUMENT;
    return allocateComposedRecord(size, 0, record);
}

uint32_t RawFormatComposer::compose(mv_msg_data_t *record, const mv_message_desc_t *)
{
    return record ? MV_ERR_OK : MV_ERR_INVALIDARGUMENT;
}

} // namespace morva
