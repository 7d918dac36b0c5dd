// Human-readable text of any message record: a head line by type and, for
// records with data, the fields laid out by a scheme or a hexadecimal dump.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morva.h"

namespace morva {

// Writes the text into `buffer` (`capacity` bytes, may be 0) as far as it
// fits and sets `length` to the length of the whole text.
uint32_t dumpMessage(const mv_msg_t &msg, const mv_scheme_desc_t *scheme, char *buffer, size_t capacity,
                     size_t &length);

} // namespace morva
