// An ordered sequence of owned row blocks that inserts and deletes in the
// middle without shifting the whole sequence: rows live in blocks of at most
// kMaxBlock pointers, and a Fenwick tree over the block sizes turns a row
// index into its block and back in O(log blocks).  Not thread-safe: one
// table's rows are touched only by the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace glintor {

using RowBlock = std::unique_ptr<uint8_t[]>;

class RowSequence {
public:
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    uint8_t *At(size_t index) const;

    // Takes ownership of `row` and places it before position `index`
    // (index == Size() appends).
    void Insert(size_t index, RowBlock row);
    // Frees the row at `index`.
    void Erase(size_t index);
    void Clear();

    // Frees every row for which `doomed(row)` is true; returns their number.
    template <typename Pred>
    size_t EraseIf(Pred doomed);

    // Index of the first row for which `cmp(row)` (the row compared with a
    // key) is not negative / is positive; Size() when there is none.  The
    // rows must be ordered by `cmp`.
    template <typename Cmp>
    size_t LowerBound(Cmp cmp) const;
    template <typename Cmp>
    size_t UpperBound(Cmp cmp) const;

    // Calls `visit(row)` for every row in order.
    template <typename Visit>
    void ForEach(Visit visit) const;

private:
    static constexpr size_t kMaxBlock = 512;

    struct Location {
        size_t block;
        size_t offset;
    };

    Location locate(size_t index) const;
    size_t prefix(size_t block) const;
    void adjust(size_t block, std::ptrdiff_t delta);
    void rebuildIndex();
    template <typename Pred>
    size_t boundary(Pred beyond) const;

    std::vector<std::vector<RowBlock>> blocks_;
    std::vector<size_t> fenwick_; // 1-based over blocks_ sizes
    size_t size_ = 0;
};

template <typename Pred>
size_t RowSequence::EraseIf(Pred doomed)
{
    size_t erased = 0;
    for (std::vector<RowBlock> &block : blocks_) {
        const size_t before = block.size();
        std::erase_if(block, [&](const RowBlock &row) { return doomed(row.get()); });
        erased += before - block.size();
    }
    if (erased != 0) {
        std::erase_if(blocks_, [](const std::vector<RowBlock> &block) { return block.empty(); });
        size_ -= erased;
        rebuildIndex();
    }
    return erased;
}

// Finds the first row for which `beyond(row)` holds, given that it holds for
// a suffix of the sequence: first the block by its last row, then the row.
template <typename Pred>
size_t RowSequence::boundary(Pred beyond) const
{
    size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (beyond(blocks_[mid].back().get()))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == blocks_.size())
        return size_;
    const std::vector<RowBlock> &block = blocks_[lo];
    size_t first = 0, last = block.size();
    while (first < last) {
        const size_t mid = (first + last) / 2;
        if (beyond(block[mid].get()))
            last = mid;
        else
            first = mid + 1;
    }
    return prefix(lo) + first;
}

template <typename Cmp>
size_t RowSequence::LowerBound(Cmp cmp) const
{
    return boundary([&](const uint8_t *row) { return cmp(row) >= 0; });
}

template <typename Cmp>
size_t RowSequence::UpperBound(Cmp cmp) const
{
    return boundary([&](const uint8_t *row) { return cmp(row) > 0; });
}

template <typename Visit>
void RowSequence::ForEach(Visit visit) const
{
    for (const std::vector<RowBlock> &block : blocks_)
        for (const RowBlock &row : block)
            visit(row.get());
}

} // namespace glintor
