// Row blocks of one size carved out of large chunks.  A row costs its bytes
// rounded up to eight, with no heap header of its own, and making or
// freeing a row allocates only when a chunk fills; a freed row's place is
// reused.  A row stays where it is until it is freed, and a 32-bit id names
// it, so an index of rows can hold ids half the size of pointers.
#pragma once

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
    uint8_t *Row(uint32_t id) const { return chunks_[id >> kChunkShift].get() + (id & kChunkMask) * stride_; }
    // The id of a row that Make gave, found from its address.
    uint32_t IdOf(const uint8_t *row) const;

    size_t Bytes() const { return chunks_.size() * (size_t{1} << kChunkShift) * stride_; }

private:
    static constexpr uint32_t kChunkShift = 10;
    static constexpr uint32_t kChunkMask = (uint32_t{1} << kChunkShift) - 1;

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
