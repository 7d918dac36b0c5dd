// The "w6binfmt" body format: fields packed one after the other in
// descriptor order, texts and byte blocks with a 32-bit length before them.
#pragma once

#include "imq_format_composer.h"

namespace morva {

class W6BinFormatComposer : public IMQFormatComposer {
public:
    // Reserves half again the data size beside the data so that composing
    // usually needs no allocation.
    uint32_t alloc(size_t size, mv_msg_data_t **record) override;
    uint32_t compose(mv_msg_data_t *record, const mv_message_desc_t *descriptor) override;
};

} // namespace morva
