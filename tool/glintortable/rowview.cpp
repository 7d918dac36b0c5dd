#include "rowview.h"

#include <algorithm>
#include <cstring>

namespace glintor {
namespace {

constexpr size_t kNotShown = SIZE_MAX;

bool isReal(const std::string &type)
{
    return type == "f" || type == "F";
}

} // namespace

TRowView::TRowView(TDataList &records) : records_(records)
{
    records_.SetObserver(this);
}

TRowView::~TRowView()
{
    records_.SetObserver(nullptr);
}

int TRowView::compareSortField(const uint8_t *a, const uint8_t *b) const
{
    const TFieldExtractor &field = records_.Extractors()[static_cast<size_t>(sortField_)];
    const uint32_t dataSize = records_.DataSize();
    // Null and undefined values come before every value.
    const bool aValue = a[dataSize + field.Index] == nfValue;
    const bool bValue = b[dataSize + field.Index] == nfValue;
    int c = 0;
    if (aValue != bValue) {
        c = aValue ? 1 : -1;
    } else if (aValue) {
        if (isReal(field.FieldType)) {
            double x, y;
            std::memcpy(&x, a + field.Offset, sizeof x);
            std::memcpy(&y, b + field.Offset, sizeof y);
            c = (x > y) - (x < y);
        } else {
            c = sortKey_.Compare(a, b);
        }
    }
    return order_ == TSortOrder::Descending ? -c : c;
}

int TRowView::compare(const uint8_t *a, const uint8_t *b) const
{
    if (order_ != TSortOrder::None) {
        if (const int c = compareSortField(a, b); c != 0)
            return c;
    }
    const TPrimaryKey *key = records_.PrimaryKey();
    return key ? key->Compare(a, b) : 0;
}

size_t TRowView::Find(const uint8_t *row, bool &found) const
{
    if (!Active()) {
        size_t at = 0;
        found = records_.HasKey() && records_.FindFirst(row, at);
        return at;
    }
    const size_t at = shown_.LowerBound([&](const uint8_t *x) { return compare(x, row); });
    found = at < shown_.Size() && compare(shown_.At(at), row) == 0;
    return at;
}

size_t TRowView::Locate(const uint8_t *copy, bool &found) const
{
    size_t at = 0;
    if (Active() && records_.HasKey() && records_.FindFirst(copy, at)) {
        const uint8_t *row = records_.Item(at);
        if (passes(row)) {
            if (const size_t shownAt = positionOf(row); shownAt != kNotShown) {
                found = true;
                return shownAt;
            }
        }
    }
    return Find(copy, found);
}

size_t TRowView::positionOf(const uint8_t *row) const
{
    for (size_t at = shown_.LowerBound([&](const uint8_t *x) { return compare(x, row); }); at < shown_.Size(); ++at) {
        const uint8_t *x = shown_.At(at);
        if (x == row)
            return at;
        if (compare(x, row) != 0)
            break;
    }
    return kNotShown;
}

void TRowView::insert(const uint8_t *row)
{
    // After its equals: rows that tie keep the order in which they came.
    const size_t at = shown_.UpperBound([&](const uint8_t *x) { return compare(x, row); });
    shown_.Insert(at, const_cast<uint8_t *>(row));
    changed_ = true;
}

void TRowView::RowAdded(const uint8_t *row)
{
    if (Active() && passes(row))
        insert(row);
}

void TRowView::RowChanging(const uint8_t *row)
{
    if (!Active())
        return;
    changing_ = row;
    changingAt_ = passes(row) ? positionOf(row) : kNotShown;
}

void TRowView::RowChanged(const uint8_t *row)
{
    if (!Active() || row != changing_)
        return;
    changing_ = nullptr;
    const bool shown = changingAt_ != kNotShown;
    const bool passesNow = passes(row);
    if (shown && passesNow) {
        // Most updates leave the sort column alone: the row keeps its place.
        const size_t at = changingAt_;
        const bool afterPrevious = at == 0 || compare(shown_.At(at - 1), row) <= 0;
        const bool beforeNext = at + 1 >= shown_.Size() || compare(row, shown_.At(at + 1)) <= 0;
        changed_ = true;
        if (afterPrevious && beforeNext)
            return;
    }
    if (shown) {
        shown_.Erase(changingAt_);
        changed_ = true;
    }
    if (passesNow)
        insert(row);
}

void TRowView::RowRemoving(const uint8_t *row)
{
    if (!Active() || !passes(row))
        return;
    if (const size_t at = positionOf(row); at != kNotShown) {
        shown_.Erase(at);
        changed_ = true;
    }
}

void TRowView::RowsReplaced()
{
    if (building_) {
        // Rows collected so far may be gone: look at the list again.
        scanned_ = 0;
        collected_.clear();
    }
    if (Active())
        rebuild();
}

void TRowView::rebuild()
{
    const bool wasBuilding = building_;
    const std::optional<TRowFilter> nextFilter = nextFilter_;
    const int nextField = nextSortField_;
    const TSortOrder nextOrder = nextOrder_;
    Begin(filter_, sortField_, order_);
    Step(SIZE_MAX);
    if (wasBuilding)
        Begin(nextFilter, nextField, nextOrder);
}

void TRowView::Begin(std::optional<TRowFilter> filter, int sortField, TSortOrder order)
{
    if (sortField < 0 || static_cast<size_t>(sortField) >= records_.Extractors().size())
        order = TSortOrder::None;
    if (order == TSortOrder::None)
        sortField = -1;
    nextFilter_ = std::move(filter);
    nextSortField_ = sortField;
    nextOrder_ = order;
    building_ = true;
    scanned_ = 0;
    collected_.clear();
}

bool TRowView::Step(size_t rows)
{
    if (!building_)
        return true;
    const bool needsRows = nextFilter_.has_value() || nextOrder_ != TSortOrder::None;
    const size_t total = records_.Count();
    if (needsRows) {
        const size_t count = std::min(rows, total > scanned_ ? total - scanned_ : 0);
        if (nextFilter_) {
            const TRowFilter &filter = *nextFilter_;
            records_.ForRows(scanned_, count, [&](uint8_t *row) {
                if (filter.Matches(row))
                    collected_.push_back(row);
            });
        } else {
            records_.ForRows(scanned_, count, [&](uint8_t *row) { collected_.push_back(row); });
        }
        scanned_ += count;
        if (scanned_ < total)
            return false;
    }
    filter_ = std::move(nextFilter_);
    nextFilter_.reset();
    sortField_ = nextSortField_;
    order_ = nextOrder_;
    sortKey_.Clear();
    if (order_ != TSortOrder::None) {
        const TFieldExtractor &field = records_.Extractors()[static_cast<size_t>(sortField_)];
        // A field outside the row does not order it.
        if (static_cast<size_t>(field.Offset) + field.Size <= records_.DataSize() && field.Index < records_.FieldCount())
            sortKey_.AddField(field.FieldType, field.Size, field.Offset);
        else
            order_ = TSortOrder::None, sortField_ = -1;
    }
    // The rows came in key order, so a stable sort by the column alone
    // leaves equals in key order, as the live inserts place them.
    if (order_ != TSortOrder::None)
        std::stable_sort(collected_.begin(), collected_.end(),
                         [this](const uint8_t *a, const uint8_t *b) { return compareSortField(a, b) < 0; });
    shown_.Assign(std::move(collected_));
    collected_ = {};
    building_ = false;
    changed_ = true;
    return true;
}

double TRowView::Progress() const
{
    const size_t total = records_.Count();
    return !building_ ? 1.0 : total == 0 ? 0.0 : static_cast<double>(scanned_) / static_cast<double>(total);
}

void TRowView::SetFilter(std::optional<TRowFilter> filter)
{
    Begin(std::move(filter), sortField_, order_);
    Step(SIZE_MAX);
}

void TRowView::SetSort(int sortField, TSortOrder order)
{
    Begin(filter_, sortField, order);
    Step(SIZE_MAX);
}

} // namespace glintor
