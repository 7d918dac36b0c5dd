/*
 * Keeps a table's rows as blocks in store_, with the sorted base holding pointers to them in key
 * order and index_ leading from a key to a block's id. Put takes each stream record: it pads a
 * short one, then goes through insertRow, changeRow or deleteRow, which keep list, index and store
 * in step and tell the observers. ClearDeleted and SetRowCap remove many rows through forget and
 * send RowsReplaced once instead. Configure has to run before records are put, as it sets the
 * sizes and offsets by which rows are copied and compared.
 */
#include "datalist.h"

#include "params/paramstrings.h"

#include <algorithm>
#include <cstring>

namespace glintor {

TPrimaryKey &TDataList::Key()
{
    if (!key_)
        key_ = std::make_unique<TPrimaryKey>();
    return *key_;
}

TPrimaryKey &TDataList::RevKey()
{
    if (!revKey_)
        revKey_ = std::make_unique<TPrimaryKey>();
    return *revKey_;
}

void TDataList::AddObserver(TRowObserver *observer)
{
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TDataList::RemoveObserver(TRowObserver *observer)
{
    std::erase(observers_, observer);
}

void TDataList::Clear()
{
    tSortedList::Clear();
    store_.Clear();
    dropped_ = 0;
    if (indexed_)
        index_.Clear();
    tell(&TRowObserver::RowsReplaced);
}

void TDataList::Configure(const TTableLayout &layout)
{
    Clear();
    extractors_ = layout.Fields;
    fieldCount_ = static_cast<uint32_t>(layout.Fields.size());
    dataSize_ = layout.DataSize;
    actOffset_ = layout.ActOffset;
    key_.reset();
    revKey_.reset();
    // A first index whose entries name no field still makes a key, under
    // which all rows compare equal.
    if (layout.Key) {
        TPrimaryKey &key = Key();
        for (const TKeyField &field : *layout.Key)
            key.AddField(field.FieldType, field.Size, field.Offset);
    }
    if (layout.Revision)
        RevKey().AddField(layout.Revision->FieldType, layout.Revision->Size, layout.Revision->Offset);
    // A table of 40 data bytes and 6 fields gets 46-byte blocks.
    store_.Reset(dataSize_ + fieldCount_);
    indexed_ = key_ != nullptr;
    if (indexed_) {
        index_.Reset(*key_, store_);
        // Remembered so that indexed() notices fields added to the key later; lookups then fall
        // back to the ordered search.
        indexedFields_ = key_->Count();
    }
    setHints(layout.Hints);
    changed_ = false;
}

int TDataList::Compare(const uint8_t *item, const uint8_t *key) const
{
    return key_ ? key_->Compare(item, key) : 0;
}

// A short record is copied into padded_, so the result holds only until the next short one. With
// DataSize 16, a 10-byte record gains 6 zero bytes.
const uint8_t *TDataList::normalized(const uint8_t *data, size_t size)
{
    if (size >= dataSize_)
        return data;
    padded_.assign(dataSize_, 0);
    std::memcpy(padded_.data(), data, size);
    return padded_.data();
}

bool TDataList::isDeletion(const uint8_t *data) const
{
    // The field must lie wholly inside the data: offset 8 with DataSize 12 would end at 16, so no
    // record counts as a deletion.
    if (actOffset_ < 0 || static_cast<size_t>(actOffset_) + sizeof(int64_t) > dataSize_)
        return false;
    int64_t act;
    std::memcpy(&act, data + actOffset_, sizeof act);
    return act != 0;
}

void TDataList::updateRow(uint8_t *row, const uint8_t *data, size_t size, NullFlags nulls) const
{
    if (nulls.empty()) {
        std::memcpy(row, data, std::min<size_t>(size, dataSize_));
        return;
    }
    // Only the fields the record supplies change; undefined ones keep their
    // old value and flag.
    uint8_t *flags = row + dataSize_;
    for (const TFieldExtractor &field : extractors_) {
        if (field.Index >= fieldCount_ || field.Index >= nulls.size())
            continue;
        const uint8_t flag = nulls[field.Index];
        if (flag != nfValue && flag != nfNull)
            continue;
        if (field.Offset < dataSize_) {
            // Clipped at the data's end, so the flag bytes behind it are not overwritten: offset
            // 16, size 8 and DataSize 20 copy 4 bytes.
            const size_t width = std::min<size_t>(field.Size, dataSize_ - field.Offset);
            std::memcpy(row + field.Offset, data + field.Offset, width);
        }
        flags[field.Index] = flag;
    }
}

const uint8_t *TDataList::Put(const uint8_t *data, size_t size, NullFlags nulls)
{
    if (data == nullptr)
        return nullptr;
    data = normalized(data, size);
    size = std::max<size_t>(size, dataSize_);
    const bool deletion = isDeletion(data);
    if (!key_) {
        if (deletion)
            return nullptr;
        // At a cap of 3 with 3 rows, row 0 goes first and the new row is appended as the third.
        if (rowCap_ != 0 && Count() >= rowCap_) {
            deleteRow(0);
            ++dropped_;
        }
        return insertRow(Count(), data, size, nulls);
    }
    // The hash settles an update, and a deletion of a missing row, at once. An insert and a real
    // deletion still need the ordered search, as both work by position.
    if (indexed()) {
        const uint32_t id = index_.Find(data);
        if (id != TRowStore::kNone && !deletion)
            return changeRow(store_.Row(id), data, size, nulls);
        if (id == TRowStore::kNone && deletion)
            return nullptr;
    }
    // When nothing matches, FindFirst leaves in position the place where the new row belongs.
    size_t position = 0;
    if (!FindFirst(data, position))
        return deletion ? nullptr : insertRow(position, data, size, nulls);
    if (deletion) {
        deleteRow(position);
        return nullptr;
    }
    return changeRow(Item(position), data, size, nulls);
}

const uint8_t *TDataList::Find(const uint8_t *record) const
{
    if (!key_)
        return nullptr;
    if (indexed()) {
        const uint32_t id = index_.Find(record);
        return id == TRowStore::kNone ? nullptr : store_.Row(id);
    }
    size_t position = 0;
    return FindFirst(record, position) ? Item(position) : nullptr;
}

size_t TDataList::PositionAmong(const uint8_t *row, size_t first, size_t last) const
{
    if (row == nullptr || first >= Count())
        return Count();
    // At least one row exists here, so Count() - 1 cannot wrap around.
    last = std::min(last, Count() - 1);
    if (key_ && (key_->Compare(Item(first), row) > 0 || key_->Compare(Item(last), row) < 0))
        return Count();
    size_t position = Count();
    size_t at = first;
    ForRows(first, last - first + 1, [&](const uint8_t *candidate) {
        // Compared by address, since several rows may be equal under the key.
        if (candidate == row)
            position = at;
        ++at;
    });
    return position;
}

uint8_t *TDataList::changeRow(uint8_t *row, const uint8_t *data, size_t size, NullFlags nulls)
{
    tell(&TRowObserver::RowChanging, row);
    updateRow(row, data, size, nulls);
    tell(&TRowObserver::RowChanged, row);
    return row;
}

uint8_t *TDataList::insertRow(size_t position, const uint8_t *data, size_t size, NullFlags nulls)
{
    // The block is filled before the list and the index take it, so the key bytes are in place for
    // both.
    const auto [id, row] = store_.Make();
    std::memcpy(row, data, std::min<size_t>(size, dataSize_));
    if (!nulls.empty())
        std::memcpy(row + dataSize_, nulls.data(), std::min<size_t>(nulls.size(), fieldCount_));
    InsertAt(position, row);
    if (indexed())
        index_.Add(id);
    changed_ = true;
    tell(&TRowObserver::RowAdded, row);
    return row;
}

void TDataList::deleteRow(size_t position)
{
    uint8_t *row = Item(position);
    if (!observers_.empty())
        tell(&TRowObserver::RowRemoving, row);
    // Unlinked before it is freed, so the list keeps no pointer to a released block; the rows
    // behind move down by one position.
    Delete(position);
    forget(row);
    changed_ = true;
}

void TDataList::forget(uint8_t *row)
{
    // The index entry goes first, so that no lookup can lead to an id whose block has been given
    // back.
    const uint32_t id = store_.IdOf(row);
    if (indexed())
        index_.Remove(id);
    store_.Free(id);
}

uint32_t TDataList::PurgeGroup(const uint8_t *data, size_t size, NullFlags nulls)
{
    // Fields beyond the flags that came count as present, as they do when a
    // row is made from the record.
    uint32_t present = fieldCount_;
    if (!nulls.empty()) {
        // With 6 fields and 4 flags, 2 of them not nfValue, the result is 6 - 2 = 4.
        const size_t n = std::min<size_t>(nulls.size(), fieldCount_);
        const auto absent = std::count_if(nulls.begin(), nulls.begin() + static_cast<std::ptrdiff_t>(n),
                                          [](uint8_t flag) { return flag != nfValue; });
        present = fieldCount_ - static_cast<uint32_t>(absent);
    }
    if (data == nullptr || !key_)
        return present;
    data = normalized(data, size);
    size_t position = 0;
    if (FindFirst(data, position)) {
        // Each deletion brings the next row to the same position, so position does not advance.
        while (position < Count() && Compare(Item(position), data) == 0)
            deleteRow(position);
    }
    return present;
}

size_t TDataList::ClearDeleted(int64_t revision)
{
    if (!revKey_)
        return 0;
    // A blank row carrying only the revision serves as the bound: for 50, a row at 49 goes and one
    // at 50 stays.
    std::vector<uint8_t> bound(dataSize_, 0);
    if (revKey_->Count() > 0) {
        const TKeyField field = revKey_->Field(0);
        if (static_cast<size_t>(field.Offset) + sizeof revision <= dataSize_)
            std::memcpy(bound.data() + field.Offset, &revision, sizeof revision);
    }
    const TPrimaryKey &rev = *revKey_;
    const size_t erased = rows_.EraseIf([&](uint8_t *row) {
        if (rev.Compare(row, bound.data()) >= 0)
            return false;
        // The comparison has to come before this, because the block is freed here.
        forget(row);
        return true;
    });
    if (erased != 0)
        tell(&TRowObserver::RowsReplaced);
    return erased;
}

void TDataList::SetRowCap(size_t rows)
{
    rowCap_ = rows;
    if (key_ || rows == 0 || Count() <= rows)
        return;
    size_t excess = Count() - rows;
    // Counted now, since the predicate below runs excess down to zero: 10 rows and a cap of 7 drop
    // 3.
    dropped_ += excess;
    rows_.EraseIf([&](uint8_t *row) {
        if (excess == 0)
            return false;
        --excess;
        forget(row);
        return true;
    });
    changed_ = true;
    tell(&TRowObserver::RowsReplaced);
}

void TDataList::setHints(std::string_view text)
{
    // Whole items are compared, so ORDERBOOK;CLEAR_ON_UPDATE sets both flags, while an item that
    // merely contains a name sets neither.
    const std::vector<std::string> items = SplitParams(text, ';');
    auto has = [&](std::string_view name) {
        return std::any_of(items.begin(), items.end(),
                           [&](const std::string &item) { return SameText(item, name); });
    };
    orderBook_ = has("ORDERBOOK");
    clearOnUpdate_ = has("CLEAR_ON_UPDATE");
}

std::string TDataList::GetCellText(size_t row, size_t field) const
{
    if (row >= Count() || field >= extractors_.size())
        return {};
    return CellText(Item(row), extractors_[field]);
}

std::string TDataList::CellText(const uint8_t *row, const TFieldExtractor &field) const
{
    // A descriptor that points outside the row shows an empty cell rather
    // than reading past the block.
    if (field.Index >= fieldCount_ || static_cast<size_t>(field.Offset) + field.Size > dataSize_)
        return {};
    return field.GetCellText(row, Flags(row));
}

} // namespace glintor
