/*
 * Packs held records one after another into a single byte buffer, each as a head, its data and its
 * null flags. Release walks the buffer in that order through a feed of its own, then empties it.
 */
#include "waitingrecords.h"

#include "recordfeed.h"

#include <cstring>

namespace glintor {

void TWaitingRecords::Hold(bool firstOfTransaction, const uint8_t *data, size_t size, NullFlags nulls)
{
    if (data == nullptr)
        return;
    // One buffer for all: holding a record costs no allocation of its own.
    const Head head{static_cast<uint32_t>(size), static_cast<uint32_t>(nulls.size()), firstOfTransaction};
    const size_t at = bytes_.size();
    bytes_.resize(at + sizeof head + size + nulls.size());
    std::memcpy(bytes_.data() + at, &head, sizeof head);
    std::memcpy(bytes_.data() + at + sizeof head, data, size);
    if (!nulls.empty())
        std::memcpy(bytes_.data() + at + sizeof head + size, nulls.data(), nulls.size());
    ++count_;
}

void TWaitingRecords::Release(TDataList &list, const Routed &routed)
{
    TRecordFeed feed;
    for (size_t at = 0; at < bytes_.size();) {
        Head head;
        // Records are packed without padding, so a head may lie unaligned and is copied out rather
        // than read in place.
        std::memcpy(&head, bytes_.data() + at, sizeof head);
        const uint8_t *data = bytes_.data() + at + sizeof head;
        if (head.first)
            feed.BeginTransaction();
        const NullFlags nulls(data + head.size, head.nullCount);
        const std::optional<const uint8_t *> row = feed.Route(list, data, head.size, nulls);
        // The data and flags handed on point into bytes_, so routed must not hold or drop records
        // here. An empty result means no row was touched, whereas a null row means a deletion.
        if (row && routed)
            routed(*row, data, head.size);
        feed.EndRecord();
        at += sizeof head + head.size + head.nullCount;
    }
    Drop();
}

void TWaitingRecords::Drop()
{
    bytes_.clear();
    // Clearing alone would keep the memory of a long pause.
    bytes_.shrink_to_fit();
    count_ = 0;
}

} // namespace glintor
