#include "keyindex.h"

#include <algorithm>

namespace glintor {

void TKeyIndex::Reset(const TPrimaryKey &key, const TRowStore &store)
{
    key_ = &key;
    store_ = &store;
    slots_.clear();
    Clear();
}

void TKeyIndex::Clear()
{
    // A large table's index goes with its rows; a small one is kept, as a
    // table cleared by every transaction fills it again at once.
    if (slots_.size() > kFirstSize * 64)
        slots_ = {};
    if (slots_.empty())
        slots_.resize(kFirstSize);
    std::fill(slots_.begin(), slots_.end(), 0);
    mask_ = slots_.size() - 1;
    count_ = 0;
}

uint32_t TKeyIndex::Find(const uint8_t *record) const
{
    for (size_t i = home(record);; i = (i + 1) & mask_) {
        const uint32_t slot = slots_[i];
        if (slot == 0)
            return TRowStore::kNone;
        if (key_->Equal(store_->Row(slot - 1), record))
            return slot - 1;
    }
}

void TKeyIndex::Add(uint32_t id)
{
    if ((count_ + 1) * 2 > slots_.size())
        grow();
    place(id);
    ++count_;
}

void TKeyIndex::place(uint32_t id)
{
    size_t i = home(store_->Row(id));
    while (slots_[i] != 0)
        i = (i + 1) & mask_;
    slots_[i] = id + 1;
}

void TKeyIndex::grow()
{
    std::vector<uint32_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    // Every row is read for its hash: asking for rows a few slots ahead
    // hides most of the wait for memory.
    constexpr size_t ahead = 16;
    for (size_t i = 0; i < old.size(); ++i) {
        if (i + ahead < old.size() && old[i + ahead] != 0)
            __builtin_prefetch(store_->Row(old[i + ahead] - 1));
        if (old[i] != 0)
            place(old[i] - 1);
    }
}

void TKeyIndex::Remove(uint32_t id)
{
    size_t hole = home(store_->Row(id));
    while (slots_[hole] != id + 1) {
        if (slots_[hole] == 0)
            return;
        hole = (hole + 1) & mask_;
    }
    // Backward shift: later entries of the probe run move up, so a search
    // never stops early at the hole.
    for (size_t next = (hole + 1) & mask_; slots_[next] != 0; next = (next + 1) & mask_) {
        const size_t want = home(store_->Row(slots_[next] - 1));
        const bool stays = hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        if (!stays) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = 0;
    --count_;
}

} // namespace glintor
