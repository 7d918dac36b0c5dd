// The "raw" body format: the body is the record's data area byte for byte.
#pragma once

#include "imq_format_composer.h"

namespace morva {

class RawFormatComposer : public IMQFormatComposer {
public:
    uint32_t alloc(size_t size, mv_msg_data_t **record) override;
    uint32_t compose(mv_msg_data_t *record, const mv_message_desc_t *descriptor) override;
};

} // namespace morva
