/*
 * Frees records for composers that share the one-block layout; a null record is refused.
 */
#include "imq_format_composer.h"

#include "composed_record.h"

namespace morva {

IMQFormatComposer::~IMQFormatComposer() = default;

uint32_t IMQFormatComposer::free(mv_msg_data_t *record)
{
    if (!record)
        return MV_ERR_INVALIDARGUMENT;
    releaseComposedRecord(record);
    return MV_ERR_OK;
}

} // namespace morva
