// Memory layout of the message records that composers hand out: one
// zero-filled block holding the public record, a private trailer, the data
// area and, for the binary format, a reserved body area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morva.h"
#include "w6sys.h"

namespace morva {

struct MessageTrailer {
    W6HMSG platformMessage; // travels with the record; set and released by its owner
    void *body;             // start of the composed body
    uint32_t bodyLength;    // room of the body area until a body is composed, then its length
    void *extraBuffer;      // body buffer of compose when the reserved area is too small, owned
    uint32_t bodyCapacity;  // room at `body`, kept apart from the length of the last body
};

struct ComposedRecord {
    mv_msg_data_t head;
    MessageTrailer trailer;
};

// Trailer of a record that a composer allocated.
inline MessageTrailer &trailerOf(mv_msg_data_t *record)
{
    return reinterpret_cast<ComposedRecord *>(record)->trailer;
}

// Allocates the block: data area of `size` rounded up to a multiple of 4,
// then `reservedBody` bytes the body points at.  MV_ERR_INTERNAL when the
// memory cannot be had.
uint32_t allocateComposedRecord(size_t size, size_t reservedBody, mv_msg_data_t **record);

// Releases the extra buffer and the block.
void releaseComposedRecord(mv_msg_data_t *record);

// `value` rounded up to a multiple of 4; false when that overflows.
bool roundUpToFour(size_t value, size_t &rounded);

} // namespace morva
