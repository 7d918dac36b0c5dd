/*
 * Keeps a sequence of row pointers in step with a record list. Begin and Step gather matching rows
 * under the next settings, and only when the last row has been looked at does Step make those
 * settings current and swap the rows in. After that the list's notifications drive the view: each
 * one finds its place by binary search with compareTo and inserts or erases one entry. The
 * searches work only while shown_ is ordered by the folds, sort field and key now in force, so
 * these change together.
 */
#include "rowview.h"

#include <algorithm>

namespace glintor {
namespace {

// What positionOf answers for a row that is not in shown_; real positions are below shown_.Size().
constexpr size_t kNotShown = SIZE_MAX;

} // namespace

TRowView::TRowView(TDataList &records) : records_(records)
{
    records_.AddObserver(this);
}

TRowView::~TRowView()
{
    // The list is held by reference and must still exist here, so it has to outlive the view.
    records_.RemoveObserver(this);
}

// Two rows whose sort values folded alike: texts alike in their first
// bytes, a type that does not fold, or a value folded onto the nulls.
int TRowView::compareSortTie(const uint8_t *a, const uint8_t *b) const
{
    const TFieldExtractor &field = records_.Extractors()[static_cast<size_t>(sortField_)];
    // One flag byte per field follows the data bytes, found by the field's Index.
    const uint32_t dataSize = records_.DataSize();
    // Null and undefined values come before every value.
    const bool aValue = a[dataSize + field.Index] == nfValue;
    const bool bValue = b[dataSize + field.Index] == nfValue;
    const int c = aValue != bValue ? (aValue ? 1 : -1) : aValue ? sortKey_.Compare(a, b) : 0;
    // Descending turns the null rule round as well: a null against a value gives -1 above and 1
    // here, so nulls end up last.
    return order_ == TSortOrder::Descending ? -c : c;
}

TShownRow TRowView::shownRow(const uint8_t *row) const
{
    return folds_.Shown(row);
}

// Goes from cheap to dear: folded sort values, the sort column itself if the fold is inexact,
// folded first key fields, then the whole key.
int TRowView::compareTo(const TShownRow &shown, const TShownRow &row) const
{
    if (order_ != TSortOrder::None) {
        if (shown.Sort != row.Sort)
            return shown.Sort < row.Sort ? -1 : 1;
        if (!folds_.sort.Exact(row.Sort)) {
            if (const int c = compareSortTie(shown.Row, row.Row); c != 0)
                return c;
        }
    }
    if (shown.Key != row.Key)
        return shown.Key < row.Key ? -1 : 1;
    // With a one-field key that folds exactly, equal numbers already mean equal keys and no row is
    // read.
    if (folds_.keyAlone && folds_.key.Exact(row.Key))
        return 0;
    // In a list without a key, rows with equal sort values tie here, and insert then keeps them in
    // arrival order.
    const TPrimaryKey *key = records_.PrimaryKey();
    return key ? key->Compare(shown.Row, row.Row) : 0;
}

size_t TRowView::Find(const uint8_t *row, bool &found) const
{
    // shown_ is not kept up without a filter or sort, so the list itself is asked; without a key
    // the answer is position 0, not found.
    if (!Active()) {
        size_t at = 0;
        found = records_.HasKey() && records_.FindFirst(row, at);
        return at;
    }
    const TShownRow probe = shownRow(row);
    const size_t at = shown_.LowerBoundOf([&](const TShownRow &x) { return compareTo(x, probe); });
    found = at < shown_.Size() && compareTo(shown_.ItemAt(at), probe) == 0;
    return at;
}

size_t TRowView::Locate(const uint8_t *copy, bool &found) const
{
    // The live row is looked up first because its sort value may differ from the copy's; a search
    // by the copy alone would then end at the old place.
    if (const uint8_t *row = Active() ? records_.Find(copy) : nullptr) {
        if (passes(row)) {
            if (const size_t shownAt = positionOf(row); shownAt != kNotShown) {
                found = true;
                return shownAt;
            }
        }
    }
    return Find(copy, found);
}

// Finds the entry by pointer among those that compare equal, so it walks the whole run of ties at
// worst. The row must still hold the values it was placed by, or the binary search lands
// elsewhere.
size_t TRowView::positionOf(const uint8_t *row) const
{
    const TShownRow probe = shownRow(row);
    for (size_t at = shown_.LowerBoundOf([&](const TShownRow &x) { return compareTo(x, probe); });
         at < shown_.Size(); ++at) {
        const TShownRow &x = shown_.ItemAt(at);
        if (x.Row == row)
            return at;
        if (compareTo(x, probe) != 0)
            break;
    }
    return kNotShown;
}

void TRowView::insert(const uint8_t *row)
{
    // After its equals: rows that tie keep the order in which they came.
    const TShownRow entry = shownRow(row);
    const size_t at = shown_.UpperBoundOf([&](const TShownRow &x) { return compareTo(x, entry); });
    shown_.Insert(at, entry);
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
    // Looked up before the change, while the old values still lead to the entry. The position
    // holds only if nothing is inserted or erased before RowChanged.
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
        // The stored entry keeps the old folded numbers though its pointer already leads to the
        // new contents, so comparing the two shows what changed.
        const TShownRow entry = shownRow(row);
        const TShownRow &old = shown_.ItemAt(at);
        changed_ = true;
        // The kept entry must still hold the row's folded values; a sort
        // value that folds inexactly may have moved past a neighbour.
        if (old.Sort == entry.Sort && old.Key == entry.Key) {
            if (order_ == TSortOrder::None || folds_.sort.Exact(entry.Sort))
                return;
            // Texts fold by eight bytes: ABCDEFGH1 changed to ABCDEFGH9 keeps its number but may
            // have passed a neighbour ABCDEFGH5, so both neighbours are compared.
            const bool afterPrevious = at == 0 || compareTo(shown_.ItemAt(at - 1), entry) <= 0;
            const bool beforeNext = at + 1 >= shown_.Size() || compareTo(shown_.ItemAt(at + 1), entry) >= 0;
            if (afterPrevious && beforeNext)
                return;
        }
    }
    // A row that moved is erased here and inserted again below; one that no longer passes is only
    // erased, and one that newly passes is only inserted.
    if (shown) {
        shown_.Erase(changingAt_);
        changed_ = true;
    }
    if (passesNow)
        insert(row);
}

void TRowView::RowRemoving(const uint8_t *row)
{
    // The row must still be readable here, as both the filter and the search read it.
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
    // shown_ borrows its pointers from the list, so a finished view is gathered again at once and
    // not in steps.
    if (Active())
        rebuild();
}

void TRowView::rebuild()
{
    const bool wasBuilding = building_;
    // Copied first, because the Begin below overwrites the settings of the unfinished build, which
    // is started afresh at the end.
    const std::optional<TRowFilter> nextFilter = nextFilter_;
    const int nextField = nextSortField_;
    const TSortOrder nextOrder = nextOrder_;
    Begin(filter_, sortField_, order_);
    Step(SIZE_MAX);
    if (wasBuilding)
        Begin(nextFilter, nextField, nextOrder);
}

// Calling this during a build drops the rows collected so far and starts over. The settings in
// force stay untouched until Step completes.
void TRowView::Begin(std::optional<TRowFilter> filter, int sortField, TSortOrder order)
{
    if (sortField < 0 || static_cast<size_t>(sortField) >= records_.Extractors().size())
        order = TSortOrder::None;
    if (order != TSortOrder::None) {
        // A field outside the row does not order it.
        const TFieldExtractor &field = records_.Extractors()[static_cast<size_t>(sortField)];
        // The Index test guards the flag byte, which lies at DataSize() + Index, as the first test
        // guards the data.
        if (static_cast<size_t>(field.Offset) + field.Size > records_.DataSize() || field.Index >= records_.FieldCount())
            order = TSortOrder::None;
    }
    if (order == TSortOrder::None)
        sortField = -1;
    nextFilter_ = std::move(filter);
    nextSortField_ = sortField;
    nextOrder_ = order;
    next_ = foldsFor(sortField, order);
    building_ = true;
    scanned_ = 0;
    collected_.clear();
}

bool TRowView::Step(size_t rows)
{
    if (!building_)
        return true;
    // Without a filter or sort no row is needed, and the first Step completes the build.
    const bool needsRows = nextFilter_.has_value() || nextOrder_ != TSortOrder::None;
    const size_t total = records_.Count();
    if (needsRows) {
        // With 700,000 rows and steps of 300,000 the counts are 300,000, 300,000 and 100,000, and
        // the third call completes the view.
        const size_t count = std::min(rows, total > scanned_ ? total - scanned_ : 0);
        if (nextFilter_) {
            const TRowFilter &filter = *nextFilter_;
            // Folded while the row is at hand: a second pass would read
            // every row from memory again.
            records_.ForRows(scanned_, count, [&](uint8_t *row) {
                if (filter.Matches(row))
                    collected_.push_back(next_.Shown(row));
            });
        } else {
            records_.ForRows(scanned_, count, [&](uint8_t *row) { collected_.push_back(next_.Shown(row)); });
        }
        scanned_ += count;
        if (scanned_ < total)
            return false;
    }
    // The new settings must be in place before the sort below, since compareSortTie reads
    // sortField_, order_ and sortKey_.
    filter_ = std::move(nextFilter_);
    nextFilter_.reset();
    sortField_ = nextSortField_;
    order_ = nextOrder_;
    folds_ = next_;
    sortKey_.Clear();
    if (order_ != TSortOrder::None) {
        const TFieldExtractor &field = records_.Extractors()[static_cast<size_t>(sortField_)];
        sortKey_.AddField(field.FieldType, field.Size, field.Offset);
    }
    // The rows came in key order, so a stable sort by the column alone
    // leaves equals in key order, as the live inserts place them.
    if (order_ != TSortOrder::None)
        std::stable_sort(collected_.begin(), collected_.end(), [this](const TShownRow &a, const TShownRow &b) {
            if (a.Sort != b.Sort)
                return a.Sort < b.Sort;
            return !folds_.sort.Exact(a.Sort) && compareSortTie(a.Row, b.Row) < 0;
        });
    shown_.Assign(std::move(collected_));
    collected_ = {};
    building_ = false;
    changed_ = true;
    return true;
}

// Expects a sort field that Begin has already checked. Key fields take no null flag and fold
// ascending, whichever way the column is sorted.
TRowView::Folds TRowView::foldsFor(int sortField, TSortOrder order) const
{
    Folds folds;
    const uint32_t dataSize = records_.DataSize();
    if (order != TSortOrder::None) {
        const TFieldExtractor &field = records_.Extractors()[static_cast<size_t>(sortField)];
        folds.sort.Set(field.FieldType, field.Offset, field.Size, static_cast<int32_t>(field.Index), dataSize,
                       order == TSortOrder::Descending);
        folds.sorted = true;
    }
    if (const TPrimaryKey *key = records_.PrimaryKey(); key && key->Count() > 0) {
        const TKeyField field = key->Field(0);
        folds.key.Set(field.FieldType, field.Offset, field.Size, -1, dataSize, false);
        folds.keyAlone = key->Count() == 1;
    }
    return folds;
}

TShownRow TRowView::Folds::Shown(const uint8_t *row) const
{
    return {sorted ? sort.Fold(row) : 0, key.Fold(row), const_cast<uint8_t *>(row)};
}

double TRowView::Progress() const
{
    const size_t total = records_.Count();
    // An empty list under construction counts as 0, which avoids dividing by zero.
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
