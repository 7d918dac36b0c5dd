// Reads "w6binfmt" bodies: fields packed one after the other in descriptor
// order.  Bytes after the last field are ignored.
#pragma once

#include "imq_format_parser.h"

namespace morva {

class W6BinFormatParser : public IMQFormatParser {
public:
    // MV_ERR_INTERNAL when the body ends inside a field or a field has a type
    // without a binary form; the fields before it keep what was written.
    uint32_t parse(const void *body, uint32_t length, mv_msg_data_t *record,
                   const mv_message_desc_t *descriptor) override;
};

} // namespace morva
