// A list of row blocks kept in the order of the subclass's Compare, with
// binary searches for the first and the last row equal to a key.  The list
// does not own the blocks: the subclass makes and frees them.
#pragma once

#include "rowsequence.h"

#include <cstddef>
#include <cstdint>

namespace glintor {

class tSortedList {
public:
    virtual ~tSortedList() = default;

    size_t Count() const { return rows_.Size(); }
    uint8_t *Item(size_t index) const { return rows_.At(index); }

    // `index` receives the position of the first row not below `key`; the
    // result says whether that row equals the key.
    bool FindFirst(const uint8_t *key, size_t &index) const;
    // `index` receives the position of the last row not above `key` (-1 as
    // all ones when every row is above it); the result says whether it
    // equals the key.
    bool FindLast(const uint8_t *key, size_t &index) const;

    void Clear() { rows_.Clear(); }

protected:
    // Places `row` at `index` when Accept allows it.
    bool InsertAt(size_t index, uint8_t *row);
    void Delete(size_t index) { rows_.Erase(index); }
    virtual bool Accept(const uint8_t *item) const = 0;
    virtual int Compare(const uint8_t *item, const uint8_t *key) const = 0;

    RowSequence rows_;
};

} // namespace glintor
