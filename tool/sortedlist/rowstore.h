// Row blocks of one size carved out of chunks.  A row costs its bytes
// rounded up to eight, with no heap header of its own, and making or
// freeing a row allocates only when a chunk fills; a freed row's place is
// reused.  The first chunks double from a few rows, so a small table stays
// small; from a thousand rows on every chunk holds a thousand.  A row stays
// where it is until it is freed, and a 32-bit id names it, so an index of
// rows can hold ids half the size of pointers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace glintor {

class TRowStore {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Drops every row; new rows are `rowBytes` long.
    void Reset(size_t rowBytes);
    // Drops every row and gives the chunks back.
    void Clear();

    // A new row of zero bytes, and its id.
    std::pair<uint32_t, uint8_t *> Make();
    void Free(uint32_t id);
    uint8_t *Row(uint32_t id) const
    {
        const uint32_t chunk = chunkOf(id);
        return chunks_[chunk].get() + (id - firstOf(chunk)) * stride_;
    }
    // The id of a row that Make gave, found from its address.
    uint32_t IdOf(const uint8_t *row) const;

private:
    // Chunk 0 holds 16 rows, chunk c of the next six 16 << (c - 1), and
    // every later one 1024.
    static constexpr uint32_t kSmallShift = 4;
    static constexpr uint32_t kLargeShift = 10;
    static constexpr uint32_t kSmallChunks = kLargeShift - kSmallShift + 1;
    static uint32_t chunkOf(uint32_t id)
    {
        if (id >= (uint32_t{1} << kLargeShift))
            return kSmallChunks + ((id >> kLargeShift) - 1);
        return static_cast<uint32_t>(std::bit_width(id >> kSmallShift));
    }
    static uint32_t firstOf(uint32_t chunk)
    {
        if (chunk >= kSmallChunks)
            return (chunk - kSmallChunks + 1) << kLargeShift;
        return chunk == 0 ? 0 : (uint32_t{1} << kSmallShift) << (chunk - 1);
    }
    static uint32_t rowsIn(uint32_t chunk) { return firstOf(chunk + 1) - firstOf(chunk); }

    size_t stride_ = 8;
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    // The chunks' first bytes in address order, with the chunk's number.
    std::vector<std::pair<const uint8_t *, uint32_t>> byAddress_;
    // Rows never made yet start at `fresh_`; freed rows form a list
    // through their first four bytes.
    uint32_t fresh_ = 0;
    uint32_t freed_ = kNone;
};

} // namespace glintor
