// The item model behind a table window's view.  It holds no rows of its own:
// its row count is the count last published by the stream view (once per
// timer tick), and a cell's text is made from the row view's row (the
// record list's, filtered and sorted) only when the view asks for it.
#pragma once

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

private:
    TRowView &rows_;
    int viewCount_ = 0;
    int markedRow_ = -1;
};

} // namespace glintor
