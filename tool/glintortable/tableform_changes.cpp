// The table window's part in following changes: the rows' versions, the
// highlight of changed cells, the row detail pane and the side pane.
#include "tableform.h"

#include "tablemodel.h"
#include "rowhistory/rowdetailpane.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QTableView>

namespace glintor {

// Nests the splitters: sideSplit_ holds tableSplit_, which holds the view above the detail pane.
// The view must already have its model, because setting a model later gives it a new selection
// model and the connection made here would be lost.
QWidget *TTableForm::setupChanges()
{
    model_->SetHistory(&history_);
    tableSplit_ = new QSplitter(Qt::Vertical);
    tableSplit_->addWidget(lv_);
    detail_ = new TRowDetailPane;
    detail_->hide();
    tableSplit_->addWidget(detail_);
    tableSplit_->setStretchFactor(0, 3);
    tableSplit_->setStretchFactor(1, 2);
    sideSplit_ = new QSplitter(Qt::Horizontal, this);
    sideSplit_->addWidget(tableSplit_);

    popup_->addSeparator();
    detailsItem_ = popup_->addAction(QStringLiteral("Row &details"));
    detailsItem_->setCheckable(true);
    detailsItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    detailsItem_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(detailsItem_);
    connect(detailsItem_, &QAction::toggled, this, [this](bool on) {
        // Shown first, because showDetail does nothing while the pane is hidden.
        detail_->setVisible(on);
        showDetail();
    });
    connect(lv_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TTableForm::showDetail);
    return sideSplit_;
}

void TTableForm::AddSidePane(QWidget *pane)
{
    // Index 0 puts the pane left of the table. Stretch factors go by index, so they are set after
    // the insertion: 1 for the first pane added, 2 for the table.
    sideSplit_->insertWidget(0, pane);
    sideSplit_->setStretchFactor(0, 1);
    sideSplit_->setStretchFactor(1, 2);
}

void TTableForm::noteVersion(const uint8_t *row, const uint8_t *data, size_t size)
{
    history_.Note(records_, row, data, size, TRowHistory::Clock::now());
}

void TTableForm::refreshChanges()
{
    const auto now = TRowHistory::Clock::now();
    model_->SetHighlightSince(now - kHighlightTime);
    const bool moved = model_->ViewCount() != fadeCount_;
    // A changed row count may have shifted rows, so the whole table is queued for repainting;
    // RowsChanged cuts INT32_MAX down to the last row.
    fadeCount_ = model_->ViewCount();
    if (moved)
        fades_.push_back({now + kHighlightTime, 0, INT32_MAX});
    else if (dirtyTo_ >= dirtyFrom_)
        fades_.push_back({now + kHighlightTime, dirtyFrom_, dirtyTo_});
    // Highlights end without any new data, so a repaint is queued for that moment: rows 3 to 5
    // changed now are announced again at the first refresh after kHighlightTime has passed. Each
    // entry waits equally long, so the front one is due first.
    while (!fades_.empty() && fades_.front().until <= now) {
        model_->RowsChanged(fades_.front().from, fades_.front().to);
        fades_.pop_front();
    }
    // The pane is refilled only when the history has moved on since it was last filled.
    if (detail_->isVisible() && history_.LastChange() != detailShown_)
        showDetail();
}

void TTableForm::showDetail()
{
    if (!detail_->isVisible())
        return;
    detailShown_ = history_.LastChange();
    detail_->ShowRow(records_, history_, RowBlockAt(SelectedRow()));
}

} // namespace glintor
