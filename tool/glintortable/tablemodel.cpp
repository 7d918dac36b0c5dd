/*
 * Answers the view's questions about cells and headers straight from the row view and its record
 * list, so no cell text is stored here. The row count is the exception: it changes only through
 * SetViewCount, which announces the difference to the view. Changes within existing rows must be
 * announced through RowsChanged. Column 0 is the marker, so column n shows extractor n - 1.
 */
#include "tablemodel.h"

#include "rowview.h"

#include <algorithm>

namespace glintor {
namespace {

bool isNumericType(const std::string &type)
{
    if (type.empty())
        return false;
    switch (type[0]) {
    case 'D': case 'd': case 'I': case 'i': case 'U': case 'u': return true;
    default: return false;
    }
}

} // namespace

TTableModel::TTableModel(TRowView &rows, QObject *parent) : QAbstractTableModel(parent), rows_(rows) {}

int TTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : viewCount_;
}

int TTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.Records().Extractors().size()) + 1;
}

QVariant TTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int column = index.column();
    // Alignment depends on the column alone, so it is answered before the row is checked.
    if (role == Qt::TextAlignmentRole && column > 0)
        return isNumericType(rows_.Records().Extractors()[static_cast<size_t>(column - 1)].FieldType)
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::BackgroundRole)
        return changeBackground(static_cast<size_t>(index.row()), column);
    if (role != Qt::DisplayRole)
        return {};
    // Between two ticks the published count may run ahead of the list.
    const auto row = static_cast<size_t>(index.row());
    if (row >= rows_.Count())
        return {};
    if (column == 0)
        return index.row() == markedRow_ ? QStringLiteral(">") : QString();
    const TDataList &records = rows_.Records();
    return QString::fromLocal8Bit(records.CellText(rows_.Row(row), records.Extractors()[static_cast<size_t>(column - 1)]));
}

QVariant TTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section <= 0 ||
        section > static_cast<int>(rows_.Records().Extractors().size()))
        return {};
    const std::string &type = rows_.Records().Extractors()[static_cast<size_t>(section - 1)].FieldType;
    if (role == Qt::DisplayRole)
        return QString::fromLocal8Bit(rows_.Records().Extractors()[static_cast<size_t>(section - 1)].Title);
    if (role == Qt::TextAlignmentRole)
        return isNumericType(type) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// Growth and shrinkage are both announced at the end, with inclusive ranges: going from 5 to 8
// inserts rows 5 to 7, going back removes 5 to 7. Qt needs the begin call before the count changes
// and the end call after it.
void TTableModel::SetViewCount(int count)
{
    if (count == viewCount_)
        return;
    if (count > viewCount_) {
        beginInsertRows(QModelIndex(), viewCount_, count - 1);
        viewCount_ = count;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), count, viewCount_ - 1);
        viewCount_ = count;
        endRemoveRows();
    }
}

void TTableModel::ResetColumns()
{
    // Nothing happens in between because the columns are read live from the extractors; the reset
    // makes the view ask again. viewCount_ stays as it was.
    beginResetModel();
    endResetModel();
}

void TTableModel::RowsChanged(int from, int to)
{
    if (viewCount_ == 0)
        return;
    // Callers may pass ranges that reach past the table. With 10 rows, 0 to INT32_MAX becomes 0 to
    // 9, while 12 to 15 becomes 12 to 9 and is dropped.
    from = std::max(from, 0);
    to = std::min(to, viewCount_ - 1);
    if (from > to)
        return;
    emit dataChanged(index(from, 0), index(to, columnCount() - 1), {Qt::DisplayRole});
}

void TTableModel::AllChanged()
{
    RowsChanged(0, viewCount_ - 1);
}

void TTableModel::SetMarkedRow(int row)
{
    const int old = markedRow_;
    // Set before either row is announced, so that the old row is redrawn without the mark and the
    // new one with it.
    markedRow_ = row;
    if (old >= 0)
        RowsChanged(old, old);
    if (row >= 0)
        RowsChanged(row, row);
}

} // namespace glintor
