// The item model behind a table window's view.  It holds no rows of its own:
// its row count is the count last published by the stream view (once per
// timer tick), and a cell's text is made from the row view's row (the
// record list's, filtered and sorted) only when the view asks for it.
#pragma once

#include "rowhistory/rowhistory.h"

#include <QAbstractTableModel>

namespace glintor {

class TRowView;

class TTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TTableModel(TRowView &rows, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The published row count (the list view's item count).
    int ViewCount() const { return viewCount_; }
    void SetViewCount(int count);
    // Announces new field columns after the extractors were set up.
    void ResetColumns();
    // Tells the view that rows `from`..`to` (inclusive) changed in place.
    void RowsChanged(int from, int to);
    // Tells the view that any row may have changed.
    void AllChanged();
    // The row whose marker cell shows ">" (-1 for none).
    void SetMarkedRow(int row);
    // Cells that their row's newest version changed at `since` or later get
    // a highlight background.
    void SetHistory(const TRowHistory *history);
    void SetHighlightSince(TRowHistory::Clock::time_point since);

private:
    QVariant changeBackground(size_t row, int column) const;

    TRowView &rows_;
    const TRowHistory *history_ = nullptr;
    TRowHistory::Clock::time_point highlightSince_{};
    int viewCount_ = 0;
    int markedRow_ = -1;
};

} // namespace glintor
