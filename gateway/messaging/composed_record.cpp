/*
 * Builds and frees message records that live in one zero-filled block. The public record is the
 * block's first member, so its address is also the block's address, which both the cast to the
 * trailer and the final free rely on.
 */
#include "composed_record.h"

#include <cstdlib>

namespace morva {

namespace {

// The data area starts suitably aligned for any field type.
constexpr size_t kDataOffset =
    (sizeof(ComposedRecord) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

} // namespace

bool roundUpToFour(size_t value, size_t &rounded)
{
    // Adding 3 must not wrap. 5 becomes 8, and 8 stays 8.
    if (value > SIZE_MAX - 3)
        return false;
    rounded = (value + 3) & ~static_cast<size_t>(3);
    return true;
}

uint32_t allocateComposedRecord(size_t size, size_t reservedBody, mv_msg_data_t **record)
{
    size_t dataArea = 0;
    // Each limit is tested by subtraction, in this order, so neither the tests nor the sum given
    // to calloc can wrap.
    if (!roundUpToFour(size, dataArea) || reservedBody > UINT32_MAX || dataArea > SIZE_MAX - kDataOffset ||
        reservedBody > SIZE_MAX - kDataOffset - dataArea)
        return MV_ERR_INTERNAL;
    auto *block = static_cast<unsigned char *>(std::calloc(1, kDataOffset + dataArea + reservedBody));
    if (!block)
        return MV_ERR_INTERNAL;
    auto *composed = reinterpret_cast<ComposedRecord *>(block);
    composed->head.data = block + kDataOffset;
    // The requested size is kept, not the rounded one.
    composed->head.data_size = size;
    if (reservedBody) {
        composed->trailer.body = block + kDataOffset + dataArea;
        composed->trailer.bodyLength = static_cast<uint32_t>(reservedBody);
        composed->trailer.bodyCapacity = static_cast<uint32_t>(reservedBody);
    }
    *record = &composed->head;
    return MV_ERR_OK;
}

void releaseComposedRecord(mv_msg_data_t *record)
{
    // The pointer to the extra buffer lies inside the block, so it goes first.
    std::free(trailerOf(record).extraBuffer);
    std::free(record);
}

} // namespace morva
