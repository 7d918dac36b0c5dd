// An ordered sequence of rows that inserts and deletes in the middle without
// shifting the whole sequence: rows live in blocks of at most kMaxBlock
// items, and a Fenwick tree over the block sizes turns a row index into its
// block and back in O(log blocks).  The record list holds its row blocks
// in it, a filtered or sorted view its entries pointing to the same blocks;
// neither owns the blocks.
// Not thread-safe: one table's rows are touched only by the user-interface
// thread.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace glintor {

// The row block of an item: the block itself, or a view's entry (found by
// argument lookup where the view defines it).
inline uint8_t *RowOf(uint8_t *row) { return row; }

template <typename Item>
class TBlockSequence {
public:
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    uint8_t *At(size_t index) const;
    const Item &ItemAt(size_t index) const;

    // Places `row` before position `index` (index == Size() appends).
    void Insert(size_t index, Item row);
    // Drops the row at `index`.
    void Erase(size_t index);
    void Clear();
    // Replaces the whole sequence by `rows`, in their order.
    void Assign(std::vector<Item> rows);

    // Drops every row for which `doomed(row)` is true; returns their number.
    template <typename Pred>
    size_t EraseIf(Pred doomed);

    // Index of the first row for which `cmp(row)` (the row compared with a
    // key) is not negative / is positive; Size() when there is none.  The
    // rows must be ordered by `cmp`.
    template <typename Cmp>
    size_t LowerBound(Cmp cmp) const;
    template <typename Cmp>
    size_t UpperBound(Cmp cmp) const;
    // The same with `cmp` given the whole item rather than its row.
    template <typename Cmp>
    size_t LowerBoundOf(Cmp cmp) const;
    template <typename Cmp>
    size_t UpperBoundOf(Cmp cmp) const;

    // Calls `visit(row)` for every row in order.
    template <typename Visit>
    void ForEach(Visit visit) const;
    // Calls `visit(row)` for up to `count` rows from position `first` on.
    template <typename Visit>
    void ForRange(size_t first, size_t count, Visit visit) const;

private:
    static constexpr size_t kMaxBlock = 512;
    static constexpr size_t kLookAhead = 8;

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

    std::vector<std::vector<Item>> blocks_;
    // Each block's last item, side by side: a search picks its block
    // without reading every block's own memory on the way.
    std::vector<Item> lasts_;
    std::vector<size_t> fenwick_; // 1-based over blocks_ sizes
    size_t size_ = 0;
};

template <typename Item>
template <typename Pred>
size_t TBlockSequence<Item>::EraseIf(Pred doomed)
{
    size_t erased = 0;
    for (std::vector<Item> &block : blocks_) {
        const size_t before = block.size();
        std::erase_if(block, [&](const Item &row) { return doomed(RowOf(row)); });
        erased += before - block.size();
    }
    if (erased != 0) {
        std::erase_if(blocks_, [](const std::vector<Item> &block) { return block.empty(); });
        size_ -= erased;
        rebuildIndex();
    }
    return erased;
}

// Finds the first row for which `beyond(row)` holds, given that it holds for
// a suffix of the sequence: first the block by its last row, then the row.
template <typename Item>
template <typename Pred>
size_t TBlockSequence<Item>::boundary(Pred beyond) const
{
    size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (beyond(lasts_[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == blocks_.size())
        return size_;
    const std::vector<Item> &block = blocks_[lo];
    size_t first = 0, last = block.size();
    while (first < last) {
        const size_t mid = (first + last) / 2;
        if (beyond(block[mid]))
            last = mid;
        else
            first = mid + 1;
    }
    return prefix(lo) + first;
}

template <typename Item>
template <typename Cmp>
size_t TBlockSequence<Item>::LowerBound(Cmp cmp) const
{
    return boundary([&](const Item &item) { return cmp(RowOf(item)) >= 0; });
}

template <typename Item>
template <typename Cmp>
size_t TBlockSequence<Item>::LowerBoundOf(Cmp cmp) const
{
    return boundary([&](const Item &item) { return cmp(item) >= 0; });
}

template <typename Item>
template <typename Cmp>
size_t TBlockSequence<Item>::UpperBoundOf(Cmp cmp) const
{
    return boundary([&](const Item &item) { return cmp(item) > 0; });
}

template <typename Item>
template <typename Cmp>
size_t TBlockSequence<Item>::UpperBound(Cmp cmp) const
{
    return boundary([&](const Item &item) { return cmp(RowOf(item)) > 0; });
}

template <typename Item>
template <typename Visit>
void TBlockSequence<Item>::ForEach(Visit visit) const
{
    for (const std::vector<Item> &block : blocks_)
        for (const Item &row : block)
            visit(RowOf(row));
}

template <typename Item>
template <typename Visit>
void TBlockSequence<Item>::ForRange(size_t first, size_t count, Visit visit) const
{
    if (first >= size_)
        return;
    Location at = locate(first);
    for (; count != 0 && at.block < blocks_.size(); ++at.block, at.offset = 0) {
        const std::vector<Item> &block = blocks_[at.block];
        for (; count != 0 && at.offset < block.size(); ++at.offset, --count) {
            // Rows lie all over the heap: asking for one a few rows ahead
            // hides most of the wait for memory in a pass over many rows.
            if (at.offset + kLookAhead < block.size())
                __builtin_prefetch(RowOf(block[at.offset + kLookAhead]));
            visit(RowOf(block[at.offset]));
        }
    }
}


template <typename Item>
uint8_t *TBlockSequence<Item>::At(size_t index) const
{
    return RowOf(ItemAt(index));
}

template <typename Item>
const Item &TBlockSequence<Item>::ItemAt(size_t index) const
{
    if (index >= size_)
        throw std::out_of_range("row index out of range");
    const Location at = locate(index);
    return blocks_[at.block][at.offset];
}

template <typename Item>
void TBlockSequence<Item>::Insert(size_t index, Item row)
{
    if (index > size_)
        throw std::out_of_range("row index out of range");
    if (blocks_.empty()) {
        blocks_.emplace_back().push_back(std::move(row));
        ++size_;
        rebuildIndex();
        return;
    }
    const Location at = locate(index);
    std::vector<Item> &block = blocks_[at.block];
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(at.offset), std::move(row));
    ++size_;
    if (block.size() <= kMaxBlock) {
        lasts_[at.block] = block.back();
        adjust(at.block, 1);
        return;
    }
    // Split the full block in halves; splits are rare enough that rebuilding
    // the index costs nothing measurable.
    std::vector<Item> upper;
    upper.reserve(kMaxBlock);
    const auto half = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
    upper.assign(std::make_move_iterator(half), std::make_move_iterator(block.end()));
    block.erase(half, block.end());
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block) + 1, std::move(upper));
    rebuildIndex();
}

template <typename Item>
void TBlockSequence<Item>::Erase(size_t index)
{
    if (index >= size_)
        throw std::out_of_range("row index out of range");
    const Location at = locate(index);
    std::vector<Item> &block = blocks_[at.block];
    block.erase(block.begin() + static_cast<std::ptrdiff_t>(at.offset));
    --size_;
    if (block.empty()) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block));
        rebuildIndex();
    } else {
        lasts_[at.block] = block.back();
        adjust(at.block, -1);
    }
}

template <typename Item>
void TBlockSequence<Item>::Clear()
{
    blocks_.clear();
    lasts_.clear();
    fenwick_.clear();
    size_ = 0;
}

// The block holding row `index`; index == Size() gives the end of the last
// block.  Descends the Fenwick tree for the last block whose prefix is not
// beyond the index.
template <typename Item>
typename TBlockSequence<Item>::Location TBlockSequence<Item>::locate(size_t index) const
{
    if (index >= size_)
        return {blocks_.size() - 1, blocks_.back().size()};
    size_t pos = 0;
    size_t remaining = index;
    size_t step = 1;
    while (step * 2 <= blocks_.size())
        step *= 2;
    for (; step != 0; step /= 2) {
        const size_t next = pos + step;
        if (next <= blocks_.size() && fenwick_[next] <= remaining) {
            pos = next;
            remaining -= fenwick_[next];
        }
    }
    return {pos, remaining};
}

template <typename Item>
size_t TBlockSequence<Item>::prefix(size_t block) const
{
    size_t sum = 0;
    for (size_t i = block; i > 0; i -= i & (~i + 1))
        sum += fenwick_[i];
    return sum;
}

template <typename Item>
void TBlockSequence<Item>::adjust(size_t block, std::ptrdiff_t delta)
{
    for (size_t i = block + 1; i < fenwick_.size(); i += i & (~i + 1))
        fenwick_[i] = static_cast<size_t>(static_cast<std::ptrdiff_t>(fenwick_[i]) + delta);
}

template <typename Item>
void TBlockSequence<Item>::rebuildIndex()
{
    lasts_.clear();
    for (const std::vector<Item> &block : blocks_)
        lasts_.push_back(block.back());
    fenwick_.assign(blocks_.size() + 1, 0);
    for (size_t i = 1; i <= blocks_.size(); ++i) {
        fenwick_[i] += blocks_[i - 1].size();
        const size_t parent = i + (i & (~i + 1));
        if (parent <= blocks_.size())
            fenwick_[parent] += fenwick_[i];
    }
}

// Fills blocks half full, so the first inserts into them do not split.
template <typename Item>
void TBlockSequence<Item>::Assign(std::vector<Item> rows)
{
    Clear();
    constexpr size_t fill = kMaxBlock / 2;
    for (size_t at = 0; at < rows.size(); at += fill) {
        const size_t end = std::min(rows.size(), at + fill);
        std::vector<Item> &block = blocks_.emplace_back();
        block.assign(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(at)),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    size_ = rows.size();
    rebuildIndex();
}

using RowSequence = TBlockSequence<uint8_t *>;

} // namespace glintor
