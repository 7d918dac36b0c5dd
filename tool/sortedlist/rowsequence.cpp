/*
 * Reaches a row by position through locate, which turns the index into a block and an offset. A
 * change inside one block then patches the tree with adjust, while adding or removing a block
 * shifts the later ones and needs rebuildIndex. No empty block is kept, and size_ changes together
 * with the blocks.
 */
#include "rowsequence.h"

#include <stdexcept>

namespace glintor {

uint8_t *RowSequence::At(size_t index) const
{
    if (index >= size_)
        throw std::out_of_range("row index out of range");
    const Location at = locate(index);
    return blocks_[at.block][at.offset].get();
}

void RowSequence::Insert(size_t index, RowBlock row)
{
    if (index > size_)
        throw std::out_of_range("row index out of range");
    // locate reads the last block when appending, so the first row gets its block here.
    if (blocks_.empty()) {
        blocks_.emplace_back().push_back(std::move(row));
        ++size_;
        rebuildIndex();
        return;
    }
    const Location at = locate(index);
    std::vector<RowBlock> &block = blocks_[at.block];
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(at.offset), std::move(row));
    ++size_;
    if (block.size() <= kMaxBlock) {
        adjust(at.block, 1);
        return;
    }
    // Split the full block in halves; splits are rare enough that rebuilding
    // the index costs nothing measurable.
    std::vector<RowBlock> upper;
    upper.reserve(kMaxBlock);
    // At 513 rows the lower half keeps 256 and the upper takes 257.
    const auto half = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
    upper.assign(std::make_move_iterator(half), std::make_move_iterator(block.end()));
    block.erase(half, block.end());
    // This may reallocate blocks_, so the reference `block` must not be used afterwards.
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block) + 1, std::move(upper));
    rebuildIndex();
}

void RowSequence::Erase(size_t index)
{
    if (index >= size_)
        throw std::out_of_range("row index out of range");
    const Location at = locate(index);
    std::vector<RowBlock> &block = blocks_[at.block];
    block.erase(block.begin() + static_cast<std::ptrdiff_t>(at.offset));
    --size_;
    if (block.empty()) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block));
        rebuildIndex();
    } else {
        adjust(at.block, -1);
    }
}

void RowSequence::Clear()
{
    blocks_.clear();
    fenwick_.clear();
    size_ = 0;
}

// The block holding row `index`; index == Size() gives the end of the last
// block.  Descends the Fenwick tree for the last block whose prefix is not
// beyond the index.
RowSequence::Location RowSequence::locate(size_t index) const
{
    if (index >= size_)
        return {blocks_.size() - 1, blocks_.back().size()};
    size_t pos = 0;
    size_t remaining = index;
    size_t step = 1;
    while (step * 2 <= blocks_.size())
        step *= 2;
    // Block sizes 3, 2, 4 give tree entries 3, 5, 4. For index 6, step 2 takes entry 2 (5 <= 6)
    // and leaves 1; step 1 rejects entry 3 (4 > 1), giving block 2, offset 1.
    for (; step != 0; step /= 2) {
        const size_t next = pos + step;
        if (next <= blocks_.size() && fenwick_[next] <= remaining) {
            pos = next;
            remaining -= fenwick_[next];
        }
    }
    return {pos, remaining};
}

size_t RowSequence::prefix(size_t block) const
{
    size_t sum = 0;
    // Clears the lowest set bit each time: for block 3 it adds entries 3 and 2, the rows before
    // that block.
    for (size_t i = block; i > 0; i -= i & (~i + 1))
        sum += fenwick_[i];
    return sum;
}

void RowSequence::adjust(size_t block, std::ptrdiff_t delta)
{
    // Visits just the entries whose range covers the block: with four blocks, block 0 updates
    // entries 1, 2 and 4.
    for (size_t i = block + 1; i < fenwick_.size(); i += i & (~i + 1))
        fenwick_[i] = static_cast<size_t>(static_cast<std::ptrdiff_t>(fenwick_[i]) + delta);
}

void RowSequence::rebuildIndex()
{
    fenwick_.assign(blocks_.size() + 1, 0);
    for (size_t i = 1; i <= blocks_.size(); ++i) {
        fenwick_[i] += blocks_[i - 1].size();
        // An entry is complete when reached, as it is fed only from lower positions, so one pass
        // suffices.
        const size_t parent = i + (i & (~i + 1));
        if (parent <= blocks_.size())
            fenwick_[parent] += fenwick_[i];
    }
}

} // namespace glintor
