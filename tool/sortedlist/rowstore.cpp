/*
 * Hands out zeroed rows of equal size from chunks, each row known by an id. Make reuses the last
 * freed id before taking a fresh one, and Free links free rows through their own bytes. IdOf maps
 * an address back to its id by searching the chunks sorted by start address.
 */
#include "rowstore.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace glintor {

void TRowStore::Reset(size_t rowBytes)
{
    Clear();
    // At least room for the free list's link; eight-byte steps keep every
    // row as aligned as the first.
    stride_ = std::max<size_t>(8, (rowBytes + 7) / 8 * 8);
}

void TRowStore::Clear()
{
    chunks_.clear();
    byAddress_.clear();
    fresh_ = 0;
    freed_ = kNone;
}

std::pair<uint32_t, uint8_t *> TRowStore::Make()
{
    uint32_t id = freed_;
    if (id != kNone) {
        std::memcpy(&freed_, Row(id), sizeof freed_);
    } else {
        if (fresh_ == kNone)
            throw std::length_error("too many rows");
        id = fresh_;
        if (const auto chunk = static_cast<uint32_t>(chunks_.size()); chunkOf(id) == chunk) {
            chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(rowsIn(chunk) * stride_));
            const std::pair<const uint8_t *, uint32_t> entry{chunks_.back().get(), chunk};
            // std::less orders pointers into separate allocations, which a plain < need not do.
            auto earlier = [](const auto &a, const auto &b) { return std::less<>()(a.first, b.first); };
            byAddress_.insert(std::upper_bound(byAddress_.begin(), byAddress_.end(), entry, earlier), entry);
        }
        ++fresh_;
    }
    uint8_t *row = Row(id);
    std::memset(row, 0, stride_);
    return {id, row};
}

void TRowStore::Free(uint32_t id)
{
    // Overwrites the row's first bytes, so whatever still reads its key must be done before this
    // call.
    std::memcpy(Row(id), &freed_, sizeof freed_);
    freed_ = id;
}

uint32_t TRowStore::IdOf(const uint8_t *row) const
{
    auto after = std::upper_bound(byAddress_.begin(), byAddress_.end(), row,
                                  [](const uint8_t *at, const auto &chunk) { return std::less<>()(at, chunk.first); });
    if (after == byAddress_.begin())
        return kNone;
    const auto &[start, chunk] = *std::prev(after);
    const auto offset = static_cast<size_t>(row - start);
    // With a stride of 16, offset 32 is the chunk's third row, while 40 lies inside a row and
    // gives kNone.
    if (offset >= rowsIn(chunk) * stride_ || offset % stride_ != 0)
        return kNone;
    return firstOf(chunk) + static_cast<uint32_t>(offset / stride_);
}

} // namespace glintor
