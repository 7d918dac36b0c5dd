#include "rowview.h"

#include "codecs/fieldcodecs.h"

#include <morva.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace glintor {
namespace {

constexpr size_t kNotShown = SIZE_MAX;

bool isReal(const std::string &type)
{
    return type == "f" || type == "F";
}

// A double's bits as a number in the same order, NaN beyond infinity.
int64_t orderedReal(const uint8_t *value)
{
    int64_t bits;
    std::memcpy(&bits, value, sizeof bits);
    return bits ^ ((bits >> 63) & INT64_MAX);
}

int64_t loadInteger(const uint8_t *value, uint32_t width, bool isSigned)
{
    if (isSigned) {
        switch (width) {
        case 1: { int8_t v; std::memcpy(&v, value, 1); return v; }
        case 2: { int16_t v; std::memcpy(&v, value, 2); return v; }
        case 4: { int32_t v; std::memcpy(&v, value, 4); return v; }
        default: { int64_t v; std::memcpy(&v, value, 8); return v; }
        }
    }
    uint64_t v = 0;
    std::memcpy(&v, value, width);
    // Moves the unsigned range onto the signed one in the same order.
    return static_cast<int64_t>(v ^ (uint64_t{1} << 63));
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
            const int64_t x = orderedReal(a + field.Offset), y = orderedReal(b + field.Offset);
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
    const int64_t prefix = prefixOf(row);
    const size_t at = shown_.LowerBoundOf([&](const TShownRow &x) { return compareTo(x, prefix, row); });
    found = at < shown_.Size() && compareTo(shown_.ItemAt(at), prefix, row) == 0;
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
    const int64_t prefix = prefixOf(row);
    for (size_t at = shown_.LowerBoundOf([&](const TShownRow &x) { return compareTo(x, prefix, row); });
         at < shown_.Size(); ++at) {
        const TShownRow &x = shown_.ItemAt(at);
        if (x.Row == row)
            return at;
        if (compareTo(x, prefix, row) != 0)
            break;
    }
    return kNotShown;
}

void TRowView::insert(const uint8_t *row)
{
    // After its equals: rows that tie keep the order in which they came.
    const int64_t prefix = prefixOf(row);
    const size_t at = shown_.UpperBoundOf([&](const TShownRow &x) { return compareTo(x, prefix, row); });
    shown_.Insert(at, TShownRow{prefix, const_cast<uint8_t *>(row)});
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
        const int64_t prefix = prefixOf(row);
        const bool afterPrevious = at == 0 || compareTo(shown_.ItemAt(at - 1), prefix, row) <= 0;
        const bool beforeNext = at + 1 >= shown_.Size() || compareTo(shown_.ItemAt(at + 1), prefix, row) >= 0;
        changed_ = true;
        if (afterPrevious && beforeNext && shown_.ItemAt(at).Prefix == prefix)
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
                    collected_.push_back({0, row});
            });
        } else {
            records_.ForRows(scanned_, count, [&](uint8_t *row) { collected_.push_back({0, row}); });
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
    setPrefix();
    for (TShownRow &shown : collected_)
        shown.Prefix = prefixOf(shown.Row);
    // The rows came in key order, so a stable sort by the column alone
    // leaves equals in key order, as the live inserts place them.
    if (order_ != TSortOrder::None)
        std::stable_sort(collected_.begin(), collected_.end(), [this](const TShownRow &a, const TShownRow &b) {
            return a.Prefix != b.Prefix ? a.Prefix < b.Prefix : compareSortField(a.Row, b.Row) < 0;
        });
    shown_.Assign(std::move(collected_));
    collected_ = {};
    building_ = false;
    changed_ = true;
    return true;
}

int TRowView::compareTo(const TShownRow &shown, int64_t prefix, const uint8_t *row) const
{
    if (shown.Prefix != prefix)
        return shown.Prefix < prefix ? -1 : 1;
    return compare(shown.Row, row);
}

void TRowView::setPrefix()
{
    prefix_ = {};
    std::string type;
    if (order_ != TSortOrder::None) {
        const TFieldExtractor &field = records_.Extractors()[static_cast<size_t>(sortField_)];
        type = field.FieldType;
        prefix_.offset = field.Offset;
        prefix_.size = field.Size;
        prefix_.flag = static_cast<int32_t>(field.Index);
        prefix_.descending = order_ == TSortOrder::Descending;
    } else if (const TPrimaryKey *key = records_.PrimaryKey(); key && key->Count() > 0) {
        const TKeyField field = key->Field(0);
        type = field.FieldType;
        prefix_.offset = field.Offset;
        prefix_.size = field.Size;
    }
    using Kind = PrefixField::Kind;
    const char letter = type.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    const std::string digits = type.empty() ? std::string() : type.substr(1);
    const uint32_t width = digits == "1" ? 1 : digits == "2" ? 2 : digits == "4" ? 4 : digits == "8" ? 8 : 0;
    switch (letter) {
    case 'I': prefix_.kind = width ? Kind::Signed : Kind::None; break;
    case 'U': prefix_.kind = width ? Kind::Unsigned : Kind::None; break;
    case 'D': prefix_.kind = Kind::Decimal; break;
    case 'T': prefix_.kind = Kind::Time; break;
    case 'C': prefix_.kind = Kind::Text; break;
    case 'F': prefix_.kind = order_ != TSortOrder::None && isReal(type) ? Kind::Real : Kind::None; break;
    default: break;
    }
    if (width != 0)
        prefix_.size = width;
    if (static_cast<size_t>(prefix_.offset) + prefix_.size > records_.DataSize())
        prefix_.kind = Kind::None;
}

// Must agree with compare: a smaller prefix always means an earlier row;
// equal prefixes leave the order to the rows themselves.
int64_t TRowView::prefixOf(const uint8_t *row) const
{
    using Kind = PrefixField::Kind;
    int64_t value = 0;
    const uint8_t *at = row + prefix_.offset;
    if (prefix_.flag >= 0 && row[records_.DataSize() + static_cast<uint32_t>(prefix_.flag)] != nfValue) {
        value = INT64_MIN; // null and undefined before every value
    } else {
        switch (prefix_.kind) {
        case Kind::None: break;
        case Kind::Signed: value = loadInteger(at, prefix_.size, true); break;
        case Kind::Unsigned: value = loadInteger(at, prefix_.size, false); break;
        case Kind::Decimal: {
            int64_t mantissa = 0;
            int8_t scale = 0;
            value = mv_bcd_get(at, &mantissa, &scale) == MV_ERR_OK ? mantissa : 0;
            break;
        }
        case Kind::Time: value = static_cast<int64_t>(TimeToNumber(at)); break;
        case Kind::Real: value = orderedReal(at); break;
        case Kind::Text: {
            // The first eight bytes up to the end of the text, big-endian.
            uint64_t bytes = 0;
            bool ended = false;
            for (uint32_t i = 0; i < 8; ++i) {
                const uint8_t c = ended || i >= prefix_.size ? 0 : at[i];
                ended = ended || c == 0;
                bytes = bytes << 8 | c;
            }
            value = static_cast<int64_t>(bytes ^ (uint64_t{1} << 63));
            break;
        }
        }
    }
    return prefix_.descending ? ~value : value;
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
