// Parser of message bodies: fills a record's data area from a received body.
// Bodies come from peers: a parser never reads outside the body it is given
// nor writes outside the record's data area.  Parsers log nothing.
#pragma once

#include <cstdint>

#include "morva.h"

namespace morva {

class IMQFormatParser {
public:
    virtual ~IMQFormatParser();
    virtual uint32_t parse(const void *body, uint32_t length, mv_msg_data_t *record,
                           const mv_message_desc_t *descriptor) = 0;
};

} // namespace morva
