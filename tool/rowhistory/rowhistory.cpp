/*
 * Stores row versions as fixed-size blocks in a ring, numbered by a rising sequence; the slot is
 * the number modulo the capacity. A hash index leads from a key to its newest version, and each
 * version links back to the one before it. Configure comes first, as it sets the sizes and the key
 * that the rest relies on. Note then writes versions, while Versions and ChangedSince start from
 * the index. Links to versions that left the ring are not cleaned up but turned away by slot().
 */
#include "rowhistory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace glintor {

TRowHistory::TRowHistory(size_t budgetBytes) : budget_(budgetBytes) {}

void TRowHistory::Configure(const TTableLayout &layout)
{
    Clear();
    heads_ = {};
    blocks_ = {};
    fields_ = layout.Fields;
    dataSize_ = layout.DataSize;
    fieldCount_ = static_cast<uint32_t>(layout.Fields.size());
    actOffset_ = layout.ActOffset;
    revisionOffset_.reset();
    // Checked once here, so that Versions can copy eight bytes without a test.
    if (layout.Revision && layout.Revision->Offset + sizeof(int64_t) <= dataSize_)
        revisionOffset_ = layout.Revision->Offset;
    compare_.Clear();
    if (layout.Key)
        for (const TKeyField &field : *layout.Key)
            if (field.Offset + field.Size <= dataSize_)
                compare_.AddField(field.FieldType, field.Size, field.Offset);
    enabled_ = compare_.Count() > 0;
    rowBytes_ = dataSize_ + fieldCount_;
    bitBytes_ = (fieldCount_ + 7) / 8;
    blockBytes_ = rowBytes_ + bitBytes_;
    // With 100 data bytes and 20 fields a block takes 100 + 20 + 3 = 123 bytes; a 40-byte head and
    // four 16-byte index slots bring it to 227, so 4 MiB hold 18477 versions. At least one is kept
    // even under a tiny budget.
    capacity_ = std::max<size_t>(1, budget_ / (sizeof(Head) + blockBytes_ + kIndexSlotsPerVersion * sizeof(IndexSlot)));
    index_ = {};
    padded_.assign(dataSize_, 0);
}

void TRowHistory::Clear()
{
    // The ring's slots stay allocated: with a count of 0, slot() refuses every number, so old
    // contents cannot be reached.
    count_ = 0;
    nextSeq_ = 0;
    std::fill(index_.begin(), index_.end(), IndexSlot{});
    lastChange_ = {};
}

size_t TRowHistory::Bytes() const
{
    return heads_.capacity() * sizeof(Head) + blocks_.capacity() + index_.capacity() * sizeof(IndexSlot);
}

const TRowHistory::IndexSlot *TRowHistory::findSlot(uint64_t hash) const
{
    if (index_.empty())
        return nullptr;
    // An empty slot ends the search, and one exists because the index is at most half full. Only
    // hashes are compared, so callers must still compare the keys.
    for (size_t i = hash & indexMask_;; i = (i + 1) & indexMask_) {
        const IndexSlot &slot = index_[i];
        if (slot.seq == kNone)
            return nullptr;
        if (slot.hash == hash)
            return &slot;
    }
}

TRowHistory::IndexSlot *TRowHistory::findSlot(uint64_t hash)
{
    return const_cast<IndexSlot *>(std::as_const(*this).findSlot(hash));
}

void TRowHistory::setNewest(uint64_t hash, uint64_t seq)
{
    if (index_.empty()) {
        size_t size = 1;
        // For 1000 versions this gives 2048 slots; a power of two lets the mask wrap the probe.
        while (size < 2 * capacity_)
            size *= 2;
        index_.assign(size, IndexSlot{});
        indexMask_ = size - 1;
    }
    size_t i = hash & indexMask_;
    while (index_[i].seq != kNone && index_[i].hash != hash)
        i = (i + 1) & indexMask_;
    index_[i] = {hash, seq};
}

void TRowHistory::eraseSlot(IndexSlot *slot)
{
    // Backward shift: later entries of the probe run move up, so a search
    // never stops early at the hole.
    size_t hole = static_cast<size_t>(slot - index_.data());
    for (size_t next = (hole + 1) & indexMask_; index_[next].seq != kNone; next = (next + 1) & indexMask_) {
        const size_t home = index_[next].hash & indexMask_;
        // An entry stays when its home lies after the hole, up to its own place, going round the
        // end. With 8 slots, hole 6 and next 1, homes 7, 0 and 1 stay, while home 5 moves, since
        // its search passes the hole.
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!stays) {
            index_[hole] = index_[next];
            hole = next;
        }
    }
    index_[hole] = IndexSlot{};
}

bool TRowHistory::sameKey(const uint8_t *a, const uint8_t *b) const
{
    return compare_.Compare(a, b) == 0;
}

const TRowHistory::Head *TRowHistory::slot(uint64_t seq) const
{
    // With nextSeq_ 1000 and count_ 100, numbers 900 to 999 are held; 899 gives 1000 - 899 = 101
    // and is gone.
    if (seq == kNone || seq >= nextSeq_ || nextSeq_ - seq > count_)
        return nullptr;
    return &heads_[seq % capacity_];
}

const uint8_t *TRowHistory::block(uint64_t seq) const
{
    return blocks_.data() + (seq % capacity_) * blockBytes_;
}

const uint8_t *TRowHistory::changedBits(uint64_t seq) const
{
    return block(seq) + rowBytes_;
}

uint64_t TRowHistory::newest(const uint8_t *row) const
{
    if (!enabled_ || row == nullptr)
        return kNone;
    const IndexSlot *entry = findSlot(compare_.Hash(row));
    if (!entry || !slot(entry->seq) || !sameKey(block(entry->seq), row))
        return kNone;
    return entry->seq;
}

void TRowHistory::evictOldest()
{
    const uint64_t oldest = nextSeq_ - count_;
    const Head &head = heads_[oldest % capacity_];
    // The row's index entry goes only when this was its last kept version.
    if (IndexSlot *entry = findSlot(head.hash); entry && entry->seq == oldest)
        eraseSlot(entry);
    --count_;
}

void TRowHistory::grow()
{
    // Doubling, but never past the capacity: the budget holds for the
    // vectors' reserve too.
    if (heads_.size() == heads_.capacity()) {
        const size_t room = std::min(capacity_, std::max<size_t>(64, heads_.size() * 2));
        heads_.reserve(room);
        blocks_.reserve(room * blockBytes_);
    }
    heads_.emplace_back();
    blocks_.resize(heads_.size() * blockBytes_);
}

void TRowHistory::Note(const TDataList &list, const uint8_t *row, const uint8_t *data, size_t size,
                       Clock::time_point now)
{
    if (!enabled_ || data == nullptr || list.DataSize() != dataSize_)
        return;
    if (size < dataSize_) {
        std::fill(padded_.begin(), padded_.end(), 0);
        std::memcpy(padded_.data(), data, size);
        data = padded_.data();
    }
    // After a deletion the row at that place may be a neighbour, so a block with another key
    // counts as no row.
    const uint8_t *current = row != nullptr && sameKey(row, data) ? row : nullptr;
    int64_t act = 0;
    if (actOffset_ >= 0 && static_cast<size_t>(actOffset_) + sizeof act <= dataSize_)
        std::memcpy(&act, data + actOffset_, sizeof act);
    const uint64_t hash = compare_.Hash(data);
    uint64_t prev = kNone;
    if (const IndexSlot *entry = findSlot(hash); entry && slot(entry->seq) && sameKey(block(entry->seq), data))
        prev = entry->seq;
    // A deletion is kept for a row whose history is: one of a row never seen
    // (or long forgotten) would be a history of nothing.
    if (current == nullptr && (act == 0 || prev == kNone))
        return;

    // Making room before the number is taken frees just the slot it needs: at capacity 1000,
    // version 1000 goes into slot 0, which version 0 gave up.
    if (count_ == capacity_) {
        // The row's own oldest version may be the one that goes.
        if (prev == nextSeq_ - count_)
            prev = kNone;
        evictOldest();
    }
    const uint64_t seq = nextSeq_++;
    const size_t at = seq % capacity_;
    if (heads_.size() <= at)
        grow();
    ++count_;

    // Taken after grow(), which may move the blocks.
    uint8_t *out = blocks_.data() + at * blockBytes_;
    if (current != nullptr) {
        std::memcpy(out, current, rowBytes_);
    } else {
        std::memcpy(out, data, dataSize_);
        // No null flags come with the record here, so every field of a deletion is marked as
        // having a value.
        std::fill_n(out + dataSize_, fieldCount_, uint8_t{nfValue});
    }
    uint8_t *bits = out + rowBytes_;
    std::fill_n(bits, bitBytes_, 0);
    const uint8_t *before = prev == kNone ? nullptr : block(prev);
    for (size_t i = 0; i < fields_.size(); ++i) {
        const TFieldExtractor &field = fields_[i];
        if (field.Offset + field.Size > dataSize_ || field.Index >= fieldCount_)
            continue;
        // Null flags count too: a field turning null with the same bytes is a change.
        const bool differs = before == nullptr ||
                             std::memcmp(before + field.Offset, out + field.Offset, field.Size) != 0 ||
                             before[dataSize_ + field.Index] != out[dataSize_ + field.Index];
        // Bits go by position in fields_, not by Index: position 10 is bit 2 of byte 1.
        if (differs)
            bits[i / 8] = static_cast<uint8_t>(bits[i / 8] | (1u << (i % 8)));
    }

    Head &head = heads_[at];
    head.time = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    head.seq = seq;
    head.prev = prev;
    head.hash = hash;
    head.deleted = current == nullptr;
    head.first = prev == kNone;
    setNewest(hash, seq);
    lastChange_ = now;
}

std::vector<TRowHistory::Version> TRowHistory::Versions(const uint8_t *row, size_t limit) const
{
    std::vector<Version> versions;
    for (uint64_t seq = newest(row); versions.size() < limit;) {
        const Head *head = slot(seq);
        if (!head)
            break;
        Version version;
        version.Time = Clock::time_point(std::chrono::microseconds(head->time));
        if (revisionOffset_) {
            int64_t revision = 0;
            std::memcpy(&revision, block(seq) + *revisionOffset_, sizeof revision);
            version.Revision = revision;
        }
        version.Deleted = head->deleted;
        version.First = head->first;
        const uint8_t *bits = changedBits(seq);
        for (uint32_t i = 0; i < fields_.size(); ++i)
            if (bits[i / 8] & (1u << (i % 8)))
                version.Changed.push_back(i);
        // Points into the ring: valid until a later Note reuses the slot or moves the blocks.
        version.Row = block(seq);
        versions.push_back(std::move(version));
        seq = head->prev;
    }
    return versions;
}

// Looks at the newest version alone: a price changed at 10:00:01 no longer counts once a record at
// 10:00:02 changed just the volume.
bool TRowHistory::ChangedSince(const uint8_t *row, uint32_t field, Clock::time_point since) const
{
    if (field >= fields_.size())
        return false;
    const uint64_t seq = newest(row);
    const Head *head = slot(seq);
    if (!head || head->time < std::chrono::duration_cast<std::chrono::microseconds>(since.time_since_epoch()).count())
        return false;
    return (changedBits(seq)[field / 8] & (1u << (field % 8))) != 0;
}

} // namespace glintor
