#include "rowhistory.h"

#include <algorithm>
#include <cstring>

namespace glintor {
namespace {

uint64_t mix(uint64_t hash, const uint8_t *bytes, size_t size)
{
    // FNV-1a: keys are a few bytes, and this runs once per record.
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    return hash;
}

bool isText(const std::string &type)
{
    return !type.empty() && (type[0] == 'c' || type[0] == 'C');
}

} // namespace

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
    if (layout.Revision && layout.Revision->Offset + sizeof(int64_t) <= dataSize_)
        revisionOffset_ = layout.Revision->Offset;
    compare_.Clear();
    key_.clear();
    if (layout.Key)
        for (const TKeyField &field : *layout.Key)
            if (field.Offset + field.Size <= dataSize_) {
                key_.push_back(field);
                compare_.AddField(field.FieldType, field.Size, field.Offset);
            }
    enabled_ = !key_.empty();
    rowBytes_ = dataSize_ + fieldCount_;
    bitBytes_ = (fieldCount_ + 7) / 8;
    blockBytes_ = rowBytes_ + bitBytes_;
    capacity_ = std::max<size_t>(1, budget_ / (sizeof(Head) + blockBytes_ + kIndexEntryBytes));
    padded_.assign(dataSize_, 0);
}

void TRowHistory::Clear()
{
    count_ = 0;
    nextSeq_ = 0;
    newest_.clear();
    lastChange_ = {};
}

size_t TRowHistory::Bytes() const
{
    return heads_.capacity() * sizeof(Head) + blocks_.capacity() + newest_.size() * kIndexEntryBytes;
}

uint64_t TRowHistory::hashKey(const uint8_t *row) const
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const TKeyField &field : key_) {
        const uint8_t *at = row + field.Offset;
        // A text ends at its zero: what follows it is not part of the value.
        const size_t size = isText(field.FieldType)
                                ? strnlen(reinterpret_cast<const char *>(at), field.Size)
                                : field.Size;
        hash = mix(hash, at, size);
    }
    return hash;
}

bool TRowHistory::sameKey(const uint8_t *a, const uint8_t *b) const
{
    return compare_.Compare(a, b) == 0;
}

const TRowHistory::Head *TRowHistory::slot(uint64_t seq) const
{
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
    const auto it = newest_.find(hashKey(row));
    if (it == newest_.end() || !slot(it->second) || !sameKey(block(it->second), row))
        return kNone;
    return it->second;
}

void TRowHistory::evictOldest()
{
    const uint64_t oldest = nextSeq_ - count_;
    const Head &head = heads_[oldest % capacity_];
    // The row's index entry goes only when this was its last kept version.
    const auto it = newest_.find(head.hash);
    if (it != newest_.end() && it->second == oldest)
        newest_.erase(it);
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

void TRowHistory::Note(const TDataList &list, size_t position, const uint8_t *data, size_t size,
                       Clock::time_point now)
{
    if (!enabled_ || data == nullptr || list.DataSize() != dataSize_)
        return;
    if (size < dataSize_) {
        std::fill(padded_.begin(), padded_.end(), 0);
        std::memcpy(padded_.data(), data, size);
        data = padded_.data();
    }
    const uint8_t *current = nullptr;
    if (position < list.Count() && sameKey(list.Item(position), data))
        current = list.Item(position);
    int64_t act = 0;
    if (actOffset_ >= 0 && static_cast<size_t>(actOffset_) + sizeof act <= dataSize_)
        std::memcpy(&act, data + actOffset_, sizeof act);
    const uint64_t hash = hashKey(data);
    uint64_t prev = kNone;
    if (const auto it = newest_.find(hash); it != newest_.end() && slot(it->second) &&
                                            sameKey(block(it->second), data))
        prev = it->second;
    // A deletion is kept for a row whose history is: one of a row never seen
    // (or long forgotten) would be a history of nothing.
    if (current == nullptr && (act == 0 || prev == kNone))
        return;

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

    uint8_t *out = blocks_.data() + at * blockBytes_;
    if (current != nullptr) {
        std::memcpy(out, current, rowBytes_);
    } else {
        std::memcpy(out, data, dataSize_);
        std::fill_n(out + dataSize_, fieldCount_, uint8_t{nfValue});
    }
    uint8_t *bits = out + rowBytes_;
    std::fill_n(bits, bitBytes_, 0);
    const uint8_t *before = prev == kNone ? nullptr : block(prev);
    for (size_t i = 0; i < fields_.size(); ++i) {
        const TFieldExtractor &field = fields_[i];
        if (field.Offset + field.Size > dataSize_ || field.Index >= fieldCount_)
            continue;
        const bool differs = before == nullptr ||
                             std::memcmp(before + field.Offset, out + field.Offset, field.Size) != 0 ||
                             before[dataSize_ + field.Index] != out[dataSize_ + field.Index];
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
    newest_[hash] = seq;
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
        version.Row = block(seq);
        versions.push_back(std::move(version));
        seq = head->prev;
    }
    return versions;
}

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
