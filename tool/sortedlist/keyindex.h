// Where the row with a given key is: a hash table from the key's fields to
// the row's id in a row store, so that an update finds its row in one or
// two reads instead of a search through the ordered rows.  Open addressing
// with linear probing, at most half full; a slot holds only the id (plus
// one, zero being empty), and a probe compares the row's key itself.
#pragma once

#include "primarykey.h"
#include "rowstore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glintor {

class TKeyIndex {
public:
    // Empties the index; it then finds rows of `store` by `key`.
    void Reset(const TPrimaryKey &key, const TRowStore &store);
    void Clear();

    // The id of the row whose key equals the record's, or kNone.
    uint32_t Find(const uint8_t *record) const;
    // The row must be in the store and no row with its key in the index.
    void Add(uint32_t id);
    // Takes the row out while its bytes are still readable.
    void Remove(uint32_t id);

private:
    static constexpr size_t kFirstSize = 16;

    size_t home(const uint8_t *row) const { return static_cast<size_t>(key_->Hash(row)) & mask_; }
    void place(uint32_t id);
    void grow();

    const TPrimaryKey *key_ = nullptr;
    const TRowStore *store_ = nullptr;
    std::vector<uint32_t> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

} // namespace glintor
