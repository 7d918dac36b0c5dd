// The record list of one table: raw rows ordered by the message's primary
// key, and the rules by which a stream record inserts, updates or deletes a
// row.  A row block is the message data (DataSize bytes) followed by one
// null-flag byte per field.  Used on the user-interface thread only.
#pragma once

#include "tablelayout.h"
#include "sortedlist/fieldextractor.h"
#include "sortedlist/keyindex.h"
#include "sortedlist/primarykey.h"
#include "sortedlist/rowstore.h"
#include "sortedlist/sortedlist.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glintor {

// A record's null flags; an empty span means the record brought none.
using NullFlags = std::span<const uint8_t>;

// Told of every change of a record list's rows: before a row's bytes change
// or it goes (so its old values can still be read), and after a row came or
// changed.  RowsReplaced follows a change of many rows at once, when the
// rows that were told of before may be gone.
class TRowObserver {
public:
    virtual ~TRowObserver() = default;
    virtual void RowAdded(const uint8_t *row) = 0;
    virtual void RowChanging(const uint8_t *row) = 0;
    virtual void RowChanged(const uint8_t *row) = 0;
    virtual void RowRemoving(const uint8_t *row) = 0;
    virtual void RowsReplaced() = 0;
};

class TDataList : public tSortedList {
public:
    // Observers are told in the order they were added.
    void AddObserver(TRowObserver *observer);
    void RemoveObserver(TRowObserver *observer);
    // Drops every row.
    void Clear();

    // Sets the list up for a message's table and drops every row.
    void Configure(const TTableLayout &layout);

    // Inserts, updates or deletes the row that the record stands for and
    // returns the row as it now stands: null when the record deleted it or
    // deleted a row that is not there, and for null data.  An update finds
    // its row by the key's hash, without a search of the ordered rows.
    const uint8_t *Put(const uint8_t *data, size_t size, NullFlags nulls);
    // The row with the key of `record` (at least DataSize bytes), or null.
    const uint8_t *Find(const uint8_t *record) const;
    // The position of `row` (a row block of this list) when it is one of the
    // rows `first`..`last`; Count() when it is not.  Looks at the rows only
    // when the row's key lies between theirs.
    size_t PositionAmong(const uint8_t *row, size_t first, size_t last) const;
    // Deletes every row equal to the record under the key (the caller limits
    // the key to the group's fields) and returns the number of fields that the
    // record holds a value for.
    uint32_t PurgeGroup(const uint8_t *data, size_t size, NullFlags nulls);
    // Deletes the rows whose revision is below `revision`; their number.
    size_t ClearDeleted(int64_t revision);
    // A list in arrival order (a log) keeps at most this many rows: a new
    // row beyond it pushes the oldest out, so a log that runs for days
    // cannot take all the memory.  Lowering the cap drops the oldest rows
    // at once; 0 for no cap.  Keyed lists are bounded by their keys.
    static constexpr size_t kDefaultRowCap = 1'000'000;
    void SetRowCap(size_t rows);
    size_t RowCap() const { return rowCap_; }
    // The rows the cap pushed out since the list was set up or cleared.
    uint64_t Dropped() const { return dropped_; }

    std::string GetCellText(size_t row, size_t field) const;
    std::string CellText(const uint8_t *row, const TFieldExtractor &field) const;
    template <typename Visit>
    void ForEachRow(Visit visit) const { rows_.ForEach(visit); }
    template <typename Visit>
    void ForRows(size_t first, size_t count, Visit visit) const { rows_.ForRange(first, count, visit); }
    const uint8_t *Flags(const uint8_t *row) const { return row + dataSize_; }

    // The keys are made on first use; a list without a Key keeps arrival
    // order, one without a RevKey never clears deleted rows.
    TPrimaryKey &Key();
    TPrimaryKey &RevKey();
    bool HasKey() const { return key_ != nullptr; }
    // The key, or null for a list in arrival order.
    const TPrimaryKey *PrimaryKey() const { return key_.get(); }
    bool HasRevKey() const { return revKey_ != nullptr; }

    const std::vector<TFieldExtractor> &Extractors() const { return extractors_; }
    uint32_t FieldCount() const { return fieldCount_; }
    uint32_t DataSize() const { return dataSize_; }
    int32_t ActOffset() const { return actOffset_; }
    // From the hints: groups of rows replaced as a whole, and a table that
    // each transaction replaces.
    bool OrderBook() const { return orderBook_; }
    bool ClearOnUpdate() const { return clearOnUpdate_; }
    // Whether a row was inserted or deleted since the last call.
    bool TakeChanged() { return std::exchange(changed_, false); }

protected:
    bool Accept(const uint8_t *item) const override { return item != nullptr; }
    int Compare(const uint8_t *item, const uint8_t *key) const override;

private:
    // The record as at least DataSize bytes, padded with zeros when it came
    // shorter, so no key or field read runs past its end.
    const uint8_t *normalized(const uint8_t *data, size_t size);
    bool isDeletion(const uint8_t *data) const;
    void updateRow(uint8_t *row, const uint8_t *data, size_t size, NullFlags nulls) const;
    // Insert, update and delete that tell the observers.
    uint8_t *insertRow(size_t position, const uint8_t *data, size_t size, NullFlags nulls);
    uint8_t *changeRow(uint8_t *row, const uint8_t *data, size_t size, NullFlags nulls);
    void deleteRow(size_t position);
    // Takes a row that left the list out of the index and frees it.
    void forget(uint8_t *row);
    // Whether the index follows the key: it is made with the key of the
    // layout, and a key changed since (or made later) goes without it.
    bool indexed() const { return indexed_ && key_->Count() == indexedFields_; }

    void setHints(std::string_view text);

    std::vector<TFieldExtractor> extractors_;
    template <typename Event, typename... Args>
    void tell(Event event, Args... args) const
    {
        for (TRowObserver *observer : observers_)
            (observer->*event)(args...);
    }

    std::vector<TRowObserver *> observers_;
    bool changed_ = false;
    uint32_t fieldCount_ = 0;
    int32_t actOffset_ = -1;
    uint32_t dataSize_ = 0;
    bool orderBook_ = false;
    bool clearOnUpdate_ = false;
    std::unique_ptr<TPrimaryKey> key_;
    std::unique_ptr<TPrimaryKey> revKey_;
    TRowStore store_;
    TKeyIndex index_;
    bool indexed_ = false;
    size_t indexedFields_ = 0;
    std::vector<uint8_t> padded_;
    size_t rowCap_ = kDefaultRowCap;
    uint64_t dropped_ = 0;
};

} // namespace glintor
