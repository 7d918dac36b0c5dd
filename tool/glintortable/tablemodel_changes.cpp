// The model's part in showing changes: the background of a cell that its
// row's newest version changed a moment ago.
#include "tablemodel.h"

#include "rowview.h"

#include <QColor>

namespace glintor {

void TTableModel::SetHistory(const TRowHistory *history)
{
    history_ = history;
}

void TTableModel::SetHighlightSince(TRowHistory::Clock::time_point since)
{
    highlightSince_ = since;
}

QVariant TTableModel::changeBackground(size_t row, int column) const
{
    if (!history_ || column <= 0 || row >= rows_.Count())
        return {};
    if (!history_->ChangedSince(rows_.Row(row), static_cast<uint32_t>(column - 1), highlightSince_))
        return {};
    return QColor(255, 236, 140);
}

} // namespace glintor
