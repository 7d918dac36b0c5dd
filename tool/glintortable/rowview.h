// The rows a table window shows: all of the record list's rows in key order,
// or only those a filter passes, and/or ordered by one column.  Without a
// filter and a sort the view is the record list itself and costs nothing;
// with either, it keeps borrowed pointers to the shown rows in a block
// sequence and follows every change of the list as it comes: a changed row
// leaves and re-enters at its place (O(log n)), nothing is sorted again.
// Rows equal under the sort column keep their key order (arrival order in
// a list without a key), so a sort is stable under live updates.
#pragma once

#include "datalist.h"
#include "foldedfield.h"
#include "rowfilter/rowfilter.h"

#include <optional>

namespace glintor {

enum class TSortOrder { None, Ascending, Descending };

// A shown row with its sort value and its first key field folded into
// numbers: searches compare the numbers and read the rows themselves only
// on a tie, so finding a row's place touches few rows out of cache.
struct TShownRow {
    int64_t Sort;
    int64_t Key;
    uint8_t *Row;
};
inline uint8_t *RowOf(const TShownRow &shown) { return shown.Row; }

class TRowView : private TRowObserver {
public:
    explicit TRowView(TDataList &records);
    ~TRowView() override;
    TRowView(const TRowView &) = delete;
    TRowView &operator=(const TRowView &) = delete;

    const TDataList &Records() const { return records_; }
    // Whether a filter or a sort is in force (else the view is the list).
    bool Active() const { return filter_.has_value() || order_ != TSortOrder::None; }
    size_t Count() const { return Active() ? shown_.Size() : records_.Count(); }
    // The row block at a position of the view.
    const uint8_t *Row(size_t index) const { return Active() ? shown_.At(index) : records_.Item(index); }
    // The position where `row` (a row block, possibly a copy) stands or would
    // stand in the view; `found` says whether a row equal to it is there.
    size_t Find(const uint8_t *row, bool &found) const;
    // Where the record that `copy` (an earlier copy of a row block) was a
    // copy of stands now, found by its key, even when its sort value
    // changed since; where the copy would stand when the record is gone or
    // not shown.
    size_t Locate(const uint8_t *copy, bool &found) const;

    const std::optional<TRowFilter> &Filter() const { return filter_; }
    int SortField() const { return sortField_; }
    TSortOrder Order() const { return order_; }
    // What a build in progress is going to show.
    const std::optional<TRowFilter> &NextFilter() const { return nextFilter_; }
    int NextSortField() const { return nextSortField_; }
    TSortOrder NextOrder() const { return nextOrder_; }

    // A new filter (none shows every row) or sort looks at every row again.
    // Begin starts that, Step looks at up to `rows` more rows and says
    // whether the view is complete; the view shows the old rows until then,
    // and the record list must not change in between.  Set does it at once.
    void Begin(std::optional<TRowFilter> filter, int sortField, TSortOrder order);
    bool Step(size_t rows);
    bool Building() const { return building_; }
    // Share of the rows looked at so far, 0..1.
    double Progress() const;
    void SetFilter(std::optional<TRowFilter> filter);
    void SetSort(int sortField, TSortOrder order);

    // Whether a shown row came, went or changed since the last call.
    bool TakeChanged() { return std::exchange(changed_, false); }

private:
    void RowAdded(const uint8_t *row) override;
    void RowChanging(const uint8_t *row) override;
    void RowChanged(const uint8_t *row) override;
    void RowRemoving(const uint8_t *row) override;
    void RowsReplaced() override;

    bool passes(const uint8_t *row) const { return !filter_ || filter_->Matches(row); }
    // The view's order: the sort column (nulls first), then the key.
    int compareTo(const TShownRow &shown, const TShownRow &row) const;
    int compareSortTie(const uint8_t *a, const uint8_t *b) const;
    TShownRow shownRow(const uint8_t *row) const;

    // How the rows' sort values and first key fields fold.
    struct Folds {
        TFoldedField sort;
        TFoldedField key;
        bool sorted = false;
        // Whether the key is its first field alone.
        bool keyAlone = false;
        TShownRow Shown(const uint8_t *row) const;
    };
    Folds foldsFor(int sortField, TSortOrder order) const;
    // The position of `row` itself (not a copy) in the view; Count() when
    // it is not shown.
    size_t positionOf(const uint8_t *row) const;
    void insert(const uint8_t *row);
    void rebuild();

    TDataList &records_;
    std::optional<TRowFilter> filter_;
    int sortField_ = -1;
    TSortOrder order_ = TSortOrder::None;
    TPrimaryKey sortKey_;
    Folds folds_;
    TBlockSequence<TShownRow> shown_;
    bool changed_ = false;
    // A row being changed: where it stood, when it was shown.
    const uint8_t *changing_ = nullptr;
    size_t changingAt_ = 0;
    // The view under construction.
    bool building_ = false;
    size_t scanned_ = 0;
    std::vector<TShownRow> collected_;
    std::optional<TRowFilter> nextFilter_;
    int nextSortField_ = -1;
    TSortOrder nextOrder_ = TSortOrder::None;
    Folds next_;
};

} // namespace glintor
