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
    setHints(layout.Hints);
    changed_ = false;
}

int TDataList::Compare(const uint8_t *item, const uint8_t *key) const
{
    return key_ ? key_->Compare(item, key) : 0;
}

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
    if (actOffset_ < 0 || static_cast<size_t>(actOffset_) + sizeof(int64_t) > dataSize_)
        return false;
    int64_t act;
    std::memcpy(&act, data + actOffset_, sizeof act);
    return act != 0;
}

RowBlock TDataList::makeRow(const uint8_t *data, size_t size, NullFlags nulls) const
{
    RowBlock row(new uint8_t[dataSize_ + fieldCount_]());
    std::memcpy(row.get(), data, std::min<size_t>(size, dataSize_));
    if (!nulls.empty())
        std::memcpy(row.get() + dataSize_, nulls.data(), std::min<size_t>(nulls.size(), fieldCount_));
    return row;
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
            const size_t width = std::min<size_t>(field.Size, dataSize_ - field.Offset);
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
    size = std::max<size_t>(size, dataSize_);
    const bool deletion = isDeletion(data);
    if (!key_) {
        if (deletion)
            return 0;
        const size_t position = Count();
        insertRow(position, data, size, nulls);
        return position;
    }
    size_t position = 0;
    const bool found = FindFirst(data, position);
    if (!found) {
        if (!deletion)
            insertRow(position, data, size, nulls);
        return position;
    }
    if (deletion) {
        deleteRow(position);
        return position;
    }
    uint8_t *row = Item(position);
    tell(&TRowObserver::RowChanging, row);
    updateRow(row, data, size, nulls);
    tell(&TRowObserver::RowChanged, row);
    return position;
}

void TDataList::insertRow(size_t position, const uint8_t *data, size_t size, NullFlags nulls)
{
    RowBlock row = makeRow(data, size, nulls);
    const uint8_t *added = row.get();
    InsertAt(position, std::move(row));
    changed_ = true;
    tell(&TRowObserver::RowAdded, added);
}

void TDataList::deleteRow(size_t position)
{
    if (!observers_.empty())
        tell(&TRowObserver::RowRemoving, Item(position));
    Delete(position);
    changed_ = true;
}

uint32_t TDataList::PurgeGroup(const uint8_t *data, size_t size, NullFlags nulls)
{
    // Fields beyond the flags that came count as present, as they do when a
    // row is made from the record.
    uint32_t present = fieldCount_;
    if (!nulls.empty()) {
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
        while (position < Count() && Compare(Item(position), data) == 0)
            deleteRow(position);
    }
    return present;
}

size_t TDataList::ClearDeleted(int64_t revision)
{
    if (!revKey_)
        return 0;
    std::vector<uint8_t> bound(dataSize_, 0);
    if (revKey_->Count() > 0) {
        const TKeyField field = revKey_->Field(0);
        if (static_cast<size_t>(field.Offset) + sizeof revision <= dataSize_)
            std::memcpy(bound.data() + field.Offset, &revision, sizeof revision);
    }
    const TPrimaryKey &rev = *revKey_;
    const size_t erased = rows_.EraseIf([&](const uint8_t *row) { return rev.Compare(row, bound.data()) < 0; });
    if (erased != 0)
        tell(&TRowObserver::RowsReplaced);
    return erased;
}

void TDataList::setHints(std::string_view text)
{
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
