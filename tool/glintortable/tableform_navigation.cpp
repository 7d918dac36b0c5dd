// The table window's ways about its rows: the filter on a cell's value, the
// filter line under Ctrl+F, going to a row, following the newest rows, and
// the header's menu that hides and shows columns.
#include "tableform.h"

#include "filterbar.h"
#include "tablemodel.h"

#include <QAction>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

namespace glintor {
namespace {

// Whether the filter reads the column's values as numbers, written bare.
bool numberColumn(const std::string &type)
{
    return !type.empty() && std::string_view("iudfs").find(type[0]) != std::string_view::npos;
}

// Doubles the quotes inside the text, so a"b becomes "a""b".
QString quoted(QString text)
{
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

void TTableForm::setupNavigation()
{
    filterValueItem_ = new QAction(QStringLiteral("&Filter on this value"), this);
    // On an empty menu value(0) is null and the action is simply appended. The separator then goes
    // before the second action, which is the one that was first until now.
    popup_->insertAction(popup_->actions().value(0), filterValueItem_);
    popup_->insertSeparator(popup_->actions().value(1));
    connect(filterValueItem_, &QAction::triggered, this, [this] {
        if (popupCell_.isValid())
            FilterOnValue(popupCell_);
    });

    findItem_ = new QAction(QStringLiteral("Find (filter)"), this);
    findItem_->setShortcut(QKeySequence::Find);
    findItem_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Added to the window itself, as a shortcut with this context works only for an action that
    // belongs to the focused widget or one of its parents.
    addAction(findItem_);
    connect(findItem_, &QAction::triggered, this, [this] {
        filterBar_->Edit()->setFocus(Qt::ShortcutFocusReason);
        filterBar_->Edit()->selectAll();
    });

    goToRowItem_ = popup_->addAction(QStringLiteral("&Go to row..."));
    goToRowItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    goToRowItem_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(goToRowItem_);
    connect(goToRowItem_, &QAction::triggered, this, [this] {
        if (model_->ViewCount() == 0)
            return;
        bool ok = false;
        // The dialog counts rows from 1. Without a current row the view gives -1, which becomes 0
        // and then 1.
        const int current = std::max(lv_->currentIndex().row(), 0) + 1;
        const int row = QInputDialog::getInt(this, QStringLiteral("Go to row"),
                                             QStringLiteral("Row (1 to %1):").arg(model_->ViewCount()), current, 1,
                                             model_->ViewCount(), 1, &ok);
        // The dialog runs its own event loop, so the row count may have changed meanwhile; GoToRow
        // checks the number again.
        if (ok)
            GoToRow(row);
    });

    QHeaderView *header = lv_->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint &pos) { HeaderMenu()->exec(header->viewport()->mapToGlobal(pos)); });
}

// Makes a condition such as price = 5 or name = "abc" from a cell, or an empty text when the cell
// can't give one. Column 0 is the marker, so field n of the extractors stands in column n + 1.
QString TTableForm::ValueFilter(const QModelIndex &index) const
{
    const int column = index.column();
    const uint8_t *row = RowBlockAt(index.row());
    if (!row || column < 1 || column > static_cast<int>(records_.Extractors().size()))
        return {};
    const TFieldExtractor &field = records_.Extractors()[static_cast<size_t>(column - 1)];
    // The index is checked before the flags are read with it. Null and undefined cells give no
    // condition, since their text is not a value to compare with.
    if (field.Index >= records_.FieldCount() || records_.Flags(row)[field.Index] != nfValue)
        return {};
    const QString value = QString::fromLocal8Bit(records_.CellText(row, field));
    // An empty text is quoted even in a number column, so that the condition keeps a right-hand
    // side.
    return QString::fromStdString(field.Name) + QStringLiteral(" = ") +
           (numberColumn(field.FieldType) && !value.isEmpty() ? value : quoted(value));
}

bool TTableForm::FilterOnValue(const QModelIndex &index)
{
    const QString condition = ValueFilter(index);
    if (condition.isEmpty())
        return false;
    const QString inForce = filterBar_->Applied();
    // The brackets keep a filter with "or" together: a = 1 or b = 2, narrowed by c = 3, becomes (a
    // = 1 or b = 2) and c = 3.
    const QString text = inForce.isEmpty() ? condition : QStringLiteral("(%1) and %2").arg(inForce, condition);
    {
        // Keeps setText from setting off the line's own signals; the filter is applied once, by
        // ApplyFilter below.
        const QSignalBlocker quiet(filterBar_->Edit());
        filterBar_->Edit()->setText(text);
    }
    return ApplyFilter(text);
}

void TTableForm::SetFollow(bool follow)
{
    follow_ = follow;
    {
        // The button is brought in step with follow_ without its signals, so a call from code
        // doesn't come back as a click.
        const QSignalBlocker quiet(filterBar_->FollowButton());
        filterBar_->FollowButton()->setChecked(follow);
    }
    if (follow)
        lv_->scrollToBottom();
}

// Takes the row as the user counts it, from 1, among the rows now in view: row 1 is model row 0. A
// number outside the view changes nothing and returns false.
bool TTableForm::GoToRow(int row)
{
    if (row < 1 || row > model_->ViewCount())
        return false;
    // Keeps the current column but at least column 1, so the marker column doesn't become current.
    const QModelIndex at = model_->index(row - 1, std::max(lv_->currentIndex().column(), 1));
    lv_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lv_->scrollTo(at, QAbstractItemView::PositionAtCenter);
    return true;
}

QMenu *TTableForm::HeaderMenu()
{
    if (!headerMenu_)
        headerMenu_ = new QMenu(this);
    // The one menu is filled anew at each call, since columns and their visibility may have
    // changed. Clearing deletes the old items and their connections with them.
    headerMenu_->clear();
    QHeaderView *header = lv_->horizontalHeader();
    // Counted beforehand so that the last visible column can't be hidden: with one column shown
    // its item is disabled, while those of hidden columns stay enabled.
    int shown = 0;
    for (int column = 1; column < model_->columnCount(); ++column)
        shown += header->isSectionHidden(column) ? 0 : 1;
    for (int column = 1; column < model_->columnCount(); ++column) {
        QAction *item = headerMenu_->addAction(model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        item->setCheckable(true);
        const bool visible = !header->isSectionHidden(column);
        item->setChecked(visible);
        item->setEnabled(!visible || shown > 1);
        // Connected after setChecked, so that setting the first state doesn't touch the header.
        connect(item, &QAction::toggled, this, [header, column](bool on) { header->setSectionHidden(column, !on); });
    }
    return headerMenu_;
}

} // namespace glintor
