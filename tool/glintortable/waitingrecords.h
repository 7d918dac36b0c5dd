// Records held back from a table while its view is paused or is being
// rebuilt: kept in arrival order, with whether each was the first of its
// transaction, and put into the record list later in the same order, as
// the stream view's feed would have put them then.
#pragma once

#include "datalist.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace glintor {

class TWaitingRecords {
public:
    // Copies the record.
    void Hold(bool firstOfTransaction, const uint8_t *data, size_t size, NullFlags nulls);
    size_t Count() const { return count_; }
    size_t Bytes() const { return bytes_.size(); }
    // Told of each record that went into a row of the list, with the row as
    // it then stood (null when the record deleted it).
    using Routed = std::function<void(const uint8_t *row, const uint8_t *data, size_t size)>;
    // Routes every held record into `list` and forgets them.
    void Release(TDataList &list, const Routed &routed = {});
    void Drop();

private:
    struct Head {
        uint32_t size;
        uint32_t nullCount;
        bool first;
    };
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

} // namespace glintor
