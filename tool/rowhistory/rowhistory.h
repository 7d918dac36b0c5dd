// The versions of a table's rows seen this session: after every record that
// the record list applied, the row as it then stood (or the record that
// deleted it), when it came, its revision and which fields it changed.  The
// versions live in a ring whose size follows a byte budget per table: when
// the ring is full the oldest version of any row makes room, so a table
// never holds more history than its budget however long the stream runs.
// Used on the user-interface thread only.
#pragma once

#include "glintortable/datalist.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace glintor {

class TRowHistory {
public:
    using Clock = std::chrono::system_clock;
    // The budget of a table when none is given: 4 MiB.
    static constexpr size_t kDefaultBudget = size_t{4} << 20;

    explicit TRowHistory(size_t budgetBytes = kDefaultBudget);

    // Sets the history up for a table's layout and forgets every version.
    // A table without a key keeps no history: its rows never change.
    void Configure(const TTableLayout &layout);
    void Clear();

    // After `list` applied a record: keeps `row`, the row as the record
    // left it, as its new version, or a deletion when `row` is null.
    void Note(const TDataList &list, const uint8_t *row, const uint8_t *data, size_t size, Clock::time_point now);

    struct Version {
        Clock::time_point Time;
        // The "replRev" value, or empty when the table has none.
        std::optional<int64_t> Revision;
        bool Deleted = false;
        // No earlier version of the row was known when it came.
        bool First = false;
        // The fields (their positions in the list's extractors) that differ
        // from the version before.
        std::vector<uint32_t> Changed;
        // The row block as it stood after this version (data and null flags).
        const uint8_t *Row = nullptr;
    };
    // The kept versions of the row with the key of `row`, newest first, at
    // most `limit` of them.
    std::vector<Version> Versions(const uint8_t *row, size_t limit = SIZE_MAX) const;
    // Whether the newest version of the row with the key of `row` came at
    // `since` or later and changed field `field`.
    bool ChangedSince(const uint8_t *row, uint32_t field, Clock::time_point since) const;
    // When the newest version of any row came (the epoch before any).
    Clock::time_point LastChange() const { return lastChange_; }

    size_t Count() const { return count_; }
    // How many versions fit the budget.
    size_t Capacity() const { return capacity_; }
    // The bytes the kept versions take, index included.
    size_t Bytes() const;
    size_t Budget() const { return budget_; }

private:
    struct Head {
        int64_t time = 0;
        uint64_t seq = 0;
        // The sequence number of the row's version before, or kNone.
        uint64_t prev = 0;
        uint64_t hash = 0;
        bool deleted = false;
        bool first = false;
    };
    static constexpr uint64_t kNone = UINT64_MAX;
    // The index from a key's hash to its row's newest version: open
    // addressing with linear probing, at most half full, made once at the
    // first version so that keeping a version never allocates.
    struct IndexSlot {
        uint64_t hash = 0;
        uint64_t seq = kNone;
    };
    // Index slots per version at most (twice, rounded up to a power of two).
    static constexpr size_t kIndexSlotsPerVersion = 4;

    IndexSlot *findSlot(uint64_t hash);
    const IndexSlot *findSlot(uint64_t hash) const;
    void setNewest(uint64_t hash, uint64_t seq);
    void eraseSlot(IndexSlot *slot);

    bool sameKey(const uint8_t *a, const uint8_t *b) const;
    // The slot of sequence number `seq`, or null when it left the ring.
    const Head *slot(uint64_t seq) const;
    const uint8_t *block(uint64_t seq) const;
    const uint8_t *changedBits(uint64_t seq) const;
    // The newest kept version of the row with the key of `row`, or kNone.
    uint64_t newest(const uint8_t *row) const;
    void evictOldest();
    // Adds one slot to a ring that is not yet full.
    void grow();

    size_t budget_;
    size_t capacity_ = 0;
    size_t count_ = 0;
    // Bytes of one version: the row block and one bit per field.
    size_t blockBytes_ = 0;
    size_t rowBytes_ = 0;
    size_t bitBytes_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t fieldCount_ = 0;
    std::vector<TFieldExtractor> fields_;
    // The key: it tells whether two blocks are one row and hashes them.
    TPrimaryKey compare_;
    std::optional<uint32_t> revisionOffset_;
    int32_t actOffset_ = -1;
    bool enabled_ = false;
    // The ring: slot `seq % capacity_` holds version `seq` while
    // `seq >= nextSeq_ - count_`.  Grows up to the capacity, then overwrites.
    std::vector<Head> heads_;
    std::vector<uint8_t> blocks_;
    uint64_t nextSeq_ = 0;
    std::vector<IndexSlot> index_;
    size_t indexMask_ = 0;
    std::vector<uint8_t> padded_;
    Clock::time_point lastChange_{};
};

} // namespace glintor
