#include "recordfeed.h"

#include <algorithm>
#include <cstring>

namespace glintor {
namespace {

// Compares under the group's key fields only, and always lifts the limit
// again, also when the comparison throws.
class KeyLimit {
public:
    KeyLimit(TPrimaryKey &key, int32_t limit) : key_(key) { key_.Limit = limit; }
    ~KeyLimit() { key_.Limit = -1; }
    KeyLimit(const KeyLimit &) = delete;
    KeyLimit &operator=(const KeyLimit &) = delete;

private:
    TPrimaryKey &key_;
};

} // namespace

bool TRecordFeed::startsNewGroup(TDataList &list, const uint8_t *data, size_t size)
{
    if (prevRecord_.size() < size)
        prevRecord_.resize(size, 0);
    if (newTransaction_)
        std::fill_n(prevRecord_.begin(), size, 0);
    // A list without a key gets an empty one here, which stays: every two
    // records then compare equal and the table keeps a single row.
    return list.Key().Compare(prevRecord_.data(), data) != 0;
}

std::optional<const uint8_t *> TRecordFeed::Route(TDataList &list, const uint8_t *data, size_t size,
                                                  NullFlags nulls)
{
    if (data == nullptr)
        return std::nullopt;
    std::vector<uint8_t> padded;
    if (size < list.DataSize()) {
        // Both the group memory and the record must cover every key field.
        padded.assign(list.DataSize(), 0);
        std::memcpy(padded.data(), data, size);
        data = padded.data();
        size = padded.size();
    }
    if (newTransaction_ && list.ClearOnUpdate()) {
        list.Clear();
    } else if (list.OrderBook()) {
        KeyLimit limit(list.Key(), kGroupFields);
        if (startsNewGroup(list, data, size)) {
            const uint32_t present = list.PurgeGroup(data, size, nulls);
            std::copy_n(data, size, prevRecord_.begin());
            // A record that carries only the group's key fields just clears
            // the group.
            if (present <= static_cast<uint32_t>(kGroupFields))
                return std::nullopt;
        }
    }
    return list.Put(data, size, nulls);
}

} // namespace glintor
