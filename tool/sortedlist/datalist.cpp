/*
 * Keeps a table's rows as blocks of DataSize data bytes followed by FieldCount null flags, and
 * changes them record by record. Apply pads a short record, looks for a deletion mark, then finds
 * the row by the primary key and inserts, updates or deletes it; with no key it appends.
 * PurgeGroup and ClearDeleted remove many rows, by key and by revision. Key() and RevKey() create
 * their key on first use, and that alone switches the keyed paths on, so a mere look through them
 * changes how records are applied.
 */
#include "datalist.h"

#include "../params/paramstrings.h"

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

int TDataList::Compare(const uint8_t *item, const uint8_t *key) const
{
    return key_ ? key_->Compare(item, key) : 0;
}

// The result is either the caller's bytes or padded_, which the next short record overwrites, so
// it must not be kept.
const uint8_t *TDataList::normalized(const uint8_t *data, size_t size)
{
    if (size >= DataSize)
        return data;
    padded_.assign(DataSize, 0);
    std::memcpy(padded_.data(), data, size);
    return padded_.data();
}

bool TDataList::isDeletion(const uint8_t *data) const
{
    // A table without the field, or with one whose eight bytes do not fit into the data, has no
    // deletions.
    if (ActOffset < 0 || static_cast<size_t>(ActOffset) + sizeof(int64_t) > DataSize)
        return false;
    int64_t act;
    std::memcpy(&act, data + ActOffset, sizeof act);
    return act != 0;
}

RowBlock TDataList::makeRow(const uint8_t *data, size_t size, NullFlags nulls) const
{
    // Zeroed, as a short record or a short flag list leaves the tail untouched.
    RowBlock row(new uint8_t[DataSize + FieldCount]());
    std::memcpy(row.get(), data, std::min<size_t>(size, DataSize));
    if (!nulls.empty())
        std::memcpy(row.get() + DataSize, nulls.data(), std::min<size_t>(nulls.size(), FieldCount));
    return row;
}

void TDataList::updateRow(uint8_t *row, const uint8_t *data, size_t size, NullFlags nulls) const
{
    if (nulls.empty()) {
        std::memcpy(row, data, std::min<size_t>(size, DataSize));
        return;
    }
    // Only the fields the record supplies change; undefined ones keep their
    // old value and flag.
    uint8_t *flags = row + DataSize;
    for (const TFieldExtractor &field : Extractors) {
        if (field.Index >= FieldCount || field.Index >= nulls.size())
            continue;
        const uint8_t flag = nulls[field.Index];
        if (flag != nfValue && flag != nfNull)
            continue;
        if (field.Offset < DataSize) {
            // Cut at the data's end: offset 96, size 8 and DataSize 100 copy 4 bytes, so the flags
            // behind stay intact.
            const size_t width = std::min<size_t>(field.Size, DataSize - field.Offset);
            std::memcpy(row + field.Offset, data + field.Offset, width);
        }
        flags[field.Index] = flag;
    }
}

size_t TDataList::Apply(const uint8_t *data, size_t size, NullFlags nulls)
{
    if (data == nullptr)
        return 0;
    data = normalized(data, size);
    // Raised after padding, since data now points to at least DataSize bytes.
    size = std::max<size_t>(size, DataSize);
    const bool deletion = isDeletion(data);
    if (!key_) {
        if (deletion)
            return 0;
        const size_t position = Count();
        InsertAt(position, makeRow(data, size, nulls));
        Changed = true;
        return position;
    }
    size_t position = 0;
    // When nothing is found, position is where the new row belongs.
    const bool found = FindFirst(data, position);
    if (!found) {
        if (!deletion) {
            InsertAt(position, makeRow(data, size, nulls));
            Changed = true;
        }
        return position;
    }
    if (deletion) {
        Delete(position);
        Changed = true;
        return position;
    }
    // The block stays in its place, and Changed is left alone, unlike on an insert or a deletion.
    updateRow(Item(position), data, size, nulls);
    return position;
}

uint32_t TDataList::PurgeGroup(const uint8_t *data, size_t size, NullFlags nulls)
{
    // Fields beyond the flags that came count as present, as they do when a
    // row is made from the record.
    uint32_t present = FieldCount;
    if (!nulls.empty()) {
        const size_t n = std::min<size_t>(nulls.size(), FieldCount);
        // Null counts as absent here: 5 fields and 3 flags, one of them not nfValue, give 5 - 1 =
        // 4.
        const auto absent = std::count_if(nulls.begin(), nulls.begin() + static_cast<std::ptrdiff_t>(n),
                                          [](uint8_t flag) { return flag != nfValue; });
        present = FieldCount - static_cast<uint32_t>(absent);
    }
    if (data == nullptr || !key_)
        return present;
    data = normalized(data, size);
    size_t position = 0;
    if (FindFirst(data, position)) {
        // Each Delete moves the next row to this position, so it does not advance.
        while (position < Count() && Compare(Item(position), data) == 0)
            Delete(position);
    }
    return present;
}

size_t TDataList::ClearDeleted(int64_t revision)
{
    if (!revKey_)
        return 0;
    // A zeroed row that carries just the revision: with 100, a row at 99 goes and one at 100
    // stays.
    std::vector<uint8_t> bound(DataSize, 0);
    if (revKey_->Count() > 0) {
        const TKeyField field = revKey_->Field(0);
        if (static_cast<size_t>(field.Offset) + sizeof revision <= DataSize)
            std::memcpy(bound.data() + field.Offset, &revision, sizeof revision);
    }
    const TPrimaryKey &rev = *revKey_;
    return rows_.EraseIf([&](const uint8_t *row) { return rev.Compare(row, bound.data()) < 0; });
}

void TDataList::SetHints(std::string_view text)
{
    const std::vector<std::string> items = SplitParams(text, ';');
    auto has = [&](std::string_view name) {
        return std::any_of(items.begin(), items.end(),
                           [&](const std::string &item) { return SameText(item, name); });
    };
    // Both are set anew, so a text without a name switches that hint off.
    OrderBook = has("ORDERBOOK");
    ClearOnUpdate = has("CLEAR_ON_UPDATE");
}

std::string TDataList::GetCellText(size_t row, size_t field) const
{
    if (row >= Count() || field >= Extractors.size())
        return {};
    return CellText(Item(row), Extractors[field]);
}

std::string TDataList::CellText(const uint8_t *row, const TFieldExtractor &field) const
{
    // A descriptor that points outside the row shows an empty cell rather
    // than reading past the block.
    if (field.Index >= FieldCount || static_cast<size_t>(field.Offset) + field.Size > DataSize)
        return {};
    return field.GetCellText(row, Flags(row));
}

} // namespace glintor
