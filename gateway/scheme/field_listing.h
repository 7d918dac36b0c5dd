// Field-by-field text of a message's data laid out by its descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "morva.h"

namespace morva {

struct NullIndicators {
    const uint8_t *bytes = nullptr; // one per field, or null
    uint32_t count = 0;
};

// Appends "\ndata [", one "\t<name> : <value>\n" line per field, then "]".
// False, with `out` unchanged, when a value cannot be formatted or lies
// outside the data: the caller then dumps the bytes instead.
bool appendFieldListing(std::string &out, const mv_message_desc_t &message, const unsigned char *data,
                        size_t dataSize, const NullIndicators &nulls);

} // namespace morva
