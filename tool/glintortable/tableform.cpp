/*
 * Runs one table window: incoming records go into the record list, or wait while the view is held,
 * and the view and model bring them to the screen. Changes are gathered and painted together by
 * Refresh. Code that changes the list first calls takeAnchors, which copies the focused and the
 * topmost row, so that restoreAnchors can find them again afterwards. Filters and sorts pass
 * through startBuild, which works in steps from the event loop for large tables and ends in
 * viewRebuilt. The rest exports and copies rows, and saves and restores the columns and the window
 * layout.
 */
#include "tableform.h"

#include "savedstate.h"

#include "tablemodel.h"
#include "filterbar.h"
#include "devicestreambuf.h"
#include "clipboardtext.h"
#include "glintormain/glintorform.h"
#include "glintormain/guilistener.h"
#include "glintormain/objectnode.h"
#include "glintorsendtrsform/sendrecord.h"
#include "tablewriter.h"

#include <QApplication>
#include <QDataStream>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <ostream>
#include <sstream>

namespace glintor {
namespace {

// The locale's list separator: where the decimal point is a comma, lists
// are separated by semicolons, else by commas.
char listSeparator()
{
    return QLocale().decimalPoint() == QStringLiteral(",") ? ';' : ',';
}

// A table up to this size is filtered or sorted at once (well within a
// fifth of a second); a larger one in steps of this many rows, with the
// progress shown and the events handled in between.
constexpr size_t kRowsAtOnce = 300'000;
// A paused view holds at most this much waiting data; beyond it the view
// catches up and stays paused, so a pause cannot take all the memory.
constexpr size_t kMaxWaitingBytes = size_t{256} << 20;

} // namespace

TTableForm::TTableForm() : buildStep_(kRowsAtOnce)
{
    setWindowFlag(Qt::Window);
    // Closing the last other window can end the application even while table windows are open.
    setAttribute(Qt::WA_QuitOnClose, false);

    model_ = new TTableModel(view_, this);
    lv_ = new QTableView(this);
    lv_->setModel(model_);
    lv_->setShowGrid(true);
    lv_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv_->setWordWrap(false);
    lv_->verticalHeader()->hide();
    // Fixed row heights keep a million-row view as cheap as a short one.
    lv_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lv_->verticalHeader()->setDefaultSectionSize(lv_->fontMetrics().height() + 4);
    lv_->horizontalHeader()->setHighlightSections(false);
    // Sizing a column to its content looks at the first rows only, so a
    // million-row table sizes as fast as a short one.
    lv_->horizontalHeader()->setResizeContentsPrecision(100);
    lv_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter bar must exist before the layout takes it below, and the header setup needs lv_.
    makeFilterBar();
    makeSortableHeader();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(filterBar_);
    // The bar keeps its height; the rows take whatever the window gains.
    filterBar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    staleLbl_ = new QLabel(this);
    staleLbl_->setWordWrap(true);
    staleLbl_->setStyleSheet(QStringLiteral("QLabel { background: #fde2e2; color: #8a1010; padding: 3px; }"));
    staleLbl_->hide();
    layout->addWidget(staleLbl_);

    popup_ = new QMenu(this);
    copyRowsItem_ = popup_->addAction(QStringLiteral("&Copy selected rows"));
    copyRowsItem_->setShortcut(QKeySequence::Copy);
    copyRowsItem_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut works for widgets that hold the action, so the form gets it as well as the
    // popup menu.
    addAction(copyRowsItem_);
    QAction *copy = popup_->addAction(QStringLiteral("Copy &table"));
    QAction *save = popup_->addAction(QStringLiteral("&Export table..."));
    save->setShortcut(QKeySequence::Save);
    save->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(save);
    QAction *saveRows = popup_->addAction(QStringLiteral("Export selected &rows..."));
    rowCapItem_ = popup_->addAction(QStringLiteral("Row &limit..."));
    connect(rowCapItem_, &QAction::triggered, this, &TTableForm::askRowCap);
    popup_->addSeparator();
    sendItem_ = popup_->addAction(QStringLiteral("&Send"));
    resendItem_ = popup_->addAction(QStringLiteral("&Resend"));
    connect(copyRowsItem_, &QAction::triggered, this, &TTableForm::CopySelectedRows);
    connect(copy, &QAction::triggered, this, &TTableForm::ClipCopy);
    connect(save, &QAction::triggered, this, [this] { Export(false); });
    connect(saveRows, &QAction::triggered, this, [this] { Export(true); });
    connect(sendItem_, &QAction::triggered, this, &TTableForm::sendClicked);
    connect(resendItem_, &QAction::triggered, this, &TTableForm::resendClicked);
    connect(lv_, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Kept before the menu is prepared, which reads it to offer a filter on this value; it is
        // invalid when the click was on no cell.
        popupCell_ = lv_->indexAt(pos);
        ListViewPopupPopup();
        popup_->exec(lv_->viewport()->mapToGlobal(pos));
    });
    // setModel gives the table a new selection model, so this connection has to come after it.
    connect(lv_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { model_->SetMarkedRow(SelectedRow()); });
    layout->addWidget(setupChanges(), 1);
    setupCancel();
    setupNavigation();
    setWindowTitle(Caption(0));
}

TTableForm::~TTableForm()
{
    // The view goes before the record list it shows: the base destructor
    // closes the window, and a view still alive then would ask the model for
    // texts of a list that is already gone.
    delete lv_;
    lv_ = nullptr;
}

QString TTableForm::Caption(int count) const
{
    // Source A and table orders with 12 rows give "A.orders [12]"; without a source the text
    // starts at the table's name.
    const QString source = QString::fromLocal8Bit(place_.Source);
    return (source.isEmpty() ? QString() : source + QLatin1Char('.')) + NodeText(count);
}

QString TTableForm::countText(int count) const
{
    // Under a filter both counts appear: 3 rows shown of 120 give "3/120".
    QString text = view_.Filter() ? QStringLiteral("%1/%2").arg(count).arg(static_cast<qulonglong>(records_.Count()))
                                  : QString::number(count);
    if (records_.Dropped() > 0)
        text += QStringLiteral(", %1 oldest dropped").arg(static_cast<qulonglong>(records_.Dropped()));
    return text;
}

void TTableForm::SetRowCap(size_t rows)
{
    // A build must end before the list changes under it. It also has to end before the anchors are
    // taken, because viewRebuilt releases them.
    finishBuild();
    takeAnchors();
    records_.SetRowCap(rows);
    Refresh();
    updateCaption(model_->ViewCount());
}

void TTableForm::askRowCap()
{
    bool ok = false;
    const int rows = QInputDialog::getInt(
        this, QStringLiteral("Row limit"),
        QStringLiteral("Rows this log keeps; the oldest go when a new one comes (0: no limit):"),
        static_cast<int>(std::min<size_t>(records_.RowCap(), INT_MAX)), 0, INT_MAX, 1000, &ok);
    // Cancel leaves the limit alone, while 0 is a real answer that lifts it.
    if (ok)
        SetRowCap(static_cast<size_t>(rows));
}

void TTableForm::updateCaption(int count)
{
    const QString caption = Caption(count);
    if (windowTitle() != caption)
        setWindowTitle(caption);
    // The tree node shows the text without the source, and there may be no node at all.
    if (place_.Node && place_.Node->text(0) != NodeText(count))
        place_.Node->setText(0, NodeText(count));
}

std::string TTableForm::SessionName() const
{
    // Carries no row count, unlike the caption, so the name stays the same while records come.
    return place_.Source.empty() ? tableName_ : place_.Source + "." + tableName_;
}

QByteArray TTableForm::ColumnState() const
{
    return lv_->horizontalHeader()->saveState();
}

void TTableForm::RestoreColumns(const QByteArray &state)
{
    QHeaderView *header = lv_->horizontalHeader();
    // Remembered columns win over sizing to the content.
    if (!HeaderStateFits(state) || !header->restoreState(state))
        return;
    // Keeps sizeColumnsOnce from replacing the restored widths.
    columnsSized_ = true;
    // HeaderStateFits bounds the number of sections, not their widths, so the widths are cut here.
    for (int section = 0; section < header->count(); ++section)
        if (header->sectionSize(section) > kWidestColumn)
            header->resizeSection(section, kWidestColumn);
    // The header brings its arrow back; the rows must follow it.
    const int field = header->sortIndicatorSection() - 1;
    // Column 0 is not a field: section 3 sorts by field 2, and section 0 gives -1. That, a hidden
    // arrow or a section past the last field turns sorting off.
    if (!header->isSortIndicatorShown() || field < 0 || field >= static_cast<int>(records_.FieldCount())) {
        SortBy(-1, TSortOrder::None);
        return;
    }
    SortBy(field, header->sortIndicatorOrder() == Qt::AscendingOrder ? TSortOrder::Ascending
                                                                      : TSortOrder::Descending);
}

namespace {

// Marks a window layout, so a state of another kind is refused.
constexpr quint32 kLayoutMagic = 0x476c5731;

} // namespace

QByteArray TTableForm::WindowLayout() const
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    // RestoreWindowLayout reads the parts in exactly this order. If the order or the parts change,
    // the mark must change too, or saved layouts would be read wrongly.
    out << kLayoutMagic << saveGeometry() << sideSplit_->saveState() << tableSplit_->saveState()
        << detailsItem_->isChecked();
    return state;
}

bool TTableForm::RestoreWindowLayout(const QByteArray &state)
{
    QDataStream in(state);
    quint32 magic = 0;
    QByteArray geometry, side, table;
    bool details = false;
    in >> magic >> geometry >> side >> table >> details;
    // restoreGeometry stands last because it is the first call that changes the window; a state
    // refused by an earlier test leaves everything as it was.
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || !GeometryFits(geometry) ||
        !SplitterStateFits(side) || !SplitterStateFits(table) || !restoreGeometry(geometry))
        return false;
    // A restored window must not be moved again by placeOnce when it is first shown.
    placed_ = true;
    sideSplit_->restoreState(side);
    tableSplit_->restoreState(table);
    detailsItem_->setChecked(details);
    return true;
}

void TTableForm::placeOnce()
{
    if (placed_)
        return;
    placed_ = true;
    // Each new window steps down and right from the last, back to the first
    // after ten, so no two fresh windows cover each other exactly.
    static int cascade = 0;
    // Steps run 0, 28, 56 up to 252 and then start over, so the third fresh window opens 116
    // pixels right of and below the area's corner.
    const int step = 28 * (cascade++ % 10);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen an area of 1280 by 800 stands in, and the window then gets 853 by 520.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // A size or place the caller gave stays.
    if (!testAttribute(Qt::WA_Resized))
        resize(std::min(860, area.width() * 2 / 3), std::min(520, area.height() * 2 / 3));
    if (!testAttribute(Qt::WA_Moved))
        move(area.topLeft() + QPoint(60 + step, 60 + step));
}

QString TTableForm::NodeText(int count) const
{
    // Built from parts rather than from a format made of the table's name,
    // so a '%' in a scheme's name stays a character.
    return QString::fromLocal8Bit(tableName_) + QStringLiteral(" [%1]").arg(countText(count));
}

void TTableForm::Configure(const TTableLayout &layout)
{
    tableName_ = layout.Name;
    // A new message may have other columns: the filter and the sort go.
    view_.Begin(std::nullopt, -1, TSortOrder::None);
    // Completed while the list still has its old layout, which the old filter and sort refer to.
    // With neither set this reads no row.
    view_.Step(SIZE_MAX);
    // Waiting records are laid out for the old columns and cannot go into the new list.
    waiting_.Drop();
    records_.Configure(layout);
    history_.Configure(layout);
    filterBar_->SetColumns(layout.Fields);
    {
        // Signals are blocked so that clearing the text is not taken for input.
        const QSignalBlocker quiet(filterBar_->Edit());
        filterBar_->Edit()->clear();
    }
    filterBar_->ClearMessage();
    filterBar_->SetApplied(QString());
    showSortIndicator();
    model_->ResetColumns();
    // Column 0 carries no field and gets no width; the fields start at column 1.
    lv_->setColumnWidth(0, 0);
    for (int column = 1; column < model_->columnCount(); ++column)
        lv_->setColumnWidth(column, 70);
    // The first rows of the new layout size the columns again.
    columnsSized_ = false;
    setWindowTitle(Caption(0));
}

void TTableForm::sizeColumnsOnce()
{
    // Waits until the window is visible and has rows to measure. Both showEvent and Refresh call
    // this, and whichever first meets the conditions does the work; later calls leave the user's
    // widths alone.
    if (columnsSized_ || !isVisible() || model_->ViewCount() == 0)
        return;
    columnsSized_ = true;
    for (int column = 1; column < model_->columnCount(); ++column)
        lv_->resizeColumnToContents(column);
}

void TTableForm::setVisible(bool visible)
{
    // Placed before it is shown, so the window does not appear in one spot and jump to another.
    if (visible)
        placeOnce();
    QWidget::setVisible(visible);
}

void TTableForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    sizeColumnsOnce();
}

void TTableForm::Place(const TTablePlace &place)
{
    place_ = place;
    setWindowTitle(Caption(model_->ViewCount()));
}

TGuiListener *TTableForm::Listener() const
{
    return place_.Listener;
}

TGlintorForm *TTableForm::MainForm() const
{
    return place_.MainForm;
}

void TTableForm::TakeRecord(TRecordFeed &feed, const uint8_t *data, size_t size, NullFlags nulls)
{
    if (holding()) {
        // The transaction mark is stored with the record, because the feed will have moved on by
        // the time the record is put in.
        waiting_.Hold(feed.NewTransaction(), data, size, nulls);
        if (waiting_.Bytes() > kMaxWaitingBytes) {
            // Same order as in SetRowCap: end the build, take the anchors, then change the list.
            finishBuild();
            takeAnchors();
            putWaitingIn();
        }
        return;
    }
    takeAnchors();
    // An empty result means no row to note, for instance when the record only cleared its group. A
    // null row inside the result means a deletion, which noteRowChanged skips but noteVersion is
    // still told of.
    const std::optional<const uint8_t *> row = feed.Route(records_, data, size, nulls);
    if (!row)
        return;
    // Under a filter or a sort the list's position is not the window's row:
    // the view tells of its changes itself.
    if (!view_.Active())
        noteRowChanged(*row);
    noteVersion(*row, data, size);
}

void TTableForm::noteRowChanged(const uint8_t *row)
{
    int first = 0, last = 0;
    if (row == nullptr || !VisibleRows(first, last))
        return;
    // Only the rows on screen are searched, so the cost does not grow with the table; a row
    // outside them needs no repaint.
    const size_t at = records_.PositionAmong(row, static_cast<size_t>(first), static_cast<size_t>(last));
    if (at == records_.Count())
        return;
    // One range covers all changed rows: changes at 12 and then 7 give 7 to 12, and the rows
    // between are repainted too.
    dirtyFrom_ = std::min<int32_t>(dirtyFrom_, static_cast<int32_t>(at));
    dirtyTo_ = std::max<int32_t>(dirtyTo_, static_cast<int32_t>(at));
}

void TTableForm::ClearRows()
{
    // Records waiting from the old life of the stream are of no use.
    waiting_.Drop();
    takeAnchors();
    records_.Clear();
    // Brings the model's row count down at once instead of leaving it to the next Refresh.
    UpdateCount();
}

void TTableForm::SetStaleNote(const QString &text)
{
    if (staleLbl_->text() == text)
        return;
    staleLbl_->setText(text);
    // An empty text takes the label away.
    staleLbl_->setVisible(!text.isEmpty());
}

QString TTableForm::StaleNote() const
{
    return staleLbl_->text();
}

size_t TTableForm::ClearDeleted(int64_t revision)
{
    // The log reports what the stream deleted, so the records waiting
    // before it go in first, also into a paused view.
    finishBuild();
    takeAnchors();
    putWaitingIn();
    const size_t deleted = records_.ClearDeleted(revision);
    if (deleted > 0)
        UpdateCount();
    return deleted;
}

// Returns true when the count changed, in which case the rows have been repainted or scrolled to
// here already; on false the caller must see to the repaint.
bool TTableForm::UpdateCount()
{
    // The model counts rows in int, so a larger view is cut to INT_MAX.
    const int count = static_cast<int>(std::min<size_t>(view_.Count(), INT_MAX));
    if (model_->ViewCount() == count) {
        // Under a filter the total changes while the shown count does not.
        if (view_.Filter())
            updateCaption(count);
        return false;
    }
    const QModelIndex focused = lv_->currentIndex();
    // Must be worked out before the model takes the new count. A focus on the last row stays on
    // the last row: at row 99 of 100 it moves to 104 when the count becomes 105.
    const bool focusedLast = focused.isValid() && focused.row() == model_->ViewCount() - 1;
    model_->SetViewCount(count);
    if (focusedLast && count > 0) {
        const QModelIndex last = model_->index(count - 1, 1);
        lv_->selectionModel()->setCurrentIndex(last,
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        lv_->scrollTo(last);
    } else {
        // Comes after SetViewCount, because the anchors are fitted into the model's new count.
        restoreAnchors();
        model_->AllChanged();
    }
    updateCaption(count);
    return true;
}

void TTableForm::Refresh()
{
    filterBar_->ShowWaiting(paused_, waiting_.Count());
    // At the cap a log's count stands still while its oldest rows go.
    if (records_.Dropped() != droppedShown_) {
        droppedShown_ = records_.Dropped();
        updateCaption(model_->ViewCount());
    }
    const bool listChanged = records_.TakeChanged();
    // Under a filter or sort only the view's own mark matters: a change to a row that is not shown
    // needs no repaint.
    const bool changed = view_.Active() ? view_.TakeChanged() : listChanged;
    const bool counted = UpdateCount();
    if (follow_ && (counted || changed))
        lv_->scrollToBottom();
    // With the count unchanged there are two cases. If the view reports a change, rows may have
    // moved and all are repainted; otherwise only the range noted by noteRowChanged is.
    if (!counted) {
        if (changed) {
            restoreAnchors();
            model_->AllChanged();
        } else if (isVisible() && dirtyTo_ >= dirtyFrom_)
            model_->RowsChanged(dirtyFrom_, dirtyTo_);
    }
    refreshChanges();
    // An end below the start marks the range as empty. Releasing the anchors lets the next record
    // take fresh ones from what is now on screen.
    dirtyTo_ = -1;
    dirtyFrom_ = INT32_MAX;
    anchors_.taken = false;
    sizeColumnsOnce();
}

void TTableForm::takeAnchors()
{
    // Only the first call since the last refresh copies anything, so calling this for every record
    // is cheap, and later calls cannot replace the anchors with rows that have already moved.
    if (anchors_.taken)
        return;
    anchors_.taken = true;
    // Until the refresh the view still shows the list as it was: its row
    // numbers name the records they show.
    auto copyRow = [this](int row, std::vector<uint8_t> &out) {
        // With no such row the copy stays empty, and restoreAnchors goes by the row number
        // instead.
        if (row < 0 || static_cast<size_t>(row) >= view_.Count()) {
            out.clear();
            return;
        }
        const uint8_t *block = view_.Row(static_cast<size_t>(row));
        // A block is the data bytes plus one flag byte per field. It is copied because the list
        // may change or free the row before the refresh.
        out.assign(block, block + records_.DataSize() + records_.FieldCount());
    };
    const QModelIndex current = lv_->currentIndex();
    anchors_.currentRow = current.isValid() ? current.row() : -1;
    // Remembered separately, so that a row that only had the focus does not come back selected.
    anchors_.selected = current.isValid() && lv_->selectionModel()->isRowSelected(current.row(), QModelIndex());
    copyRow(anchors_.currentRow, anchors_.current);
    // A hidden or empty window has no top row, and -1 leaves its scroll position alone.
    anchors_.topRow = isVisible() && model_->ViewCount() > 0 ? lv_->rowAt(0) : -1;
    copyRow(anchors_.topRow, anchors_.top);
    anchors_.dropped = records_.Dropped();
}

void TTableForm::restoreAnchors()
{
    if (!anchors_.taken)
        return;
    const int count = model_->ViewCount();
    // A list in arrival order only grows at its end: its rows keep their
    // numbers, and so do the anchors.
    auto locate = [&](const std::vector<uint8_t> &row, int fallback) {
        if (fallback < 0 || count == 0)
            return -1;
        // With a key, a filter or a sort the row is looked up by its copy. Otherwise its number
        // moves down by the rows dropped since: 50 becomes 42 after 8 drops, and 5 becomes 0.
        size_t at = static_cast<size_t>(fallback);
        bool found = false;
        if (!row.empty() && (records_.HasKey() || view_.Active()))
            at = view_.Locate(row.data(), found);
        else if (const uint64_t gone = records_.Dropped() - anchors_.dropped; gone > 0)
            at = at >= gone ? at - gone : 0;
        // A position past the end falls back to the last row, so 12 in a view of 10 rows gives 9.
        return std::min(static_cast<int>(std::min<size_t>(at, INT_MAX)), count - 1);
    };
    const int current = locate(anchors_.current, anchors_.currentRow);
    // Left alone when the row has not moved, since setting it again would collapse a selection of
    // several rows to one.
    if (current >= 0 && current != lv_->currentIndex().row()) {
        const auto how = anchors_.selected ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                           : QItemSelectionModel::NoUpdate;
        // Column 1 is the least used here, because column 0 has no width and a missing current
        // cell gives -1.
        lv_->selectionModel()->setCurrentIndex(model_->index(current, std::max(lv_->currentIndex().column(), 1)),
                                               how);
    }
    const int top = locate(anchors_.top, anchors_.topRow);
    if (top >= 0 && top != lv_->rowAt(0))
        lv_->scrollTo(model_->index(top, 1), QAbstractItemView::PositionAtTop);
}

bool TTableForm::VisibleRows(int &first, int &last) const
{
    if (!isVisible() || model_->ViewCount() == 0)
        return false;
    first = lv_->rowAt(0);
    if (first < 0)
        return false;
    // Relies on the fixed, equal row heights; the lower bound of 1 avoids a division by zero.
    const int rowHeight = std::max(1, lv_->verticalHeader()->defaultSectionSize());
    // With row 30 on top, a 400 pixel viewport and 20 pixel rows this gives 50. It may lie past
    // the last row, so callers must not use it as an index unchecked.
    last = first + lv_->viewport()->height() / rowHeight;
    return true;
}

int TTableForm::SelectedRow() const
{
    const QModelIndex current = lv_->currentIndex();
    // The focused row need not be selected, for example after Ctrl+click has deselected it; then
    // the topmost selected row counts, or -1 without any.
    if (current.isValid() && lv_->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const std::vector<size_t> rows = SelectedRows();
    return rows.empty() ? -1 : static_cast<int>(rows.front());
}

std::vector<size_t> TTableForm::SelectedRows() const
{
    std::vector<size_t> rows;
    for (const QModelIndex &index : lv_->selectionModel()->selectedRows())
        rows.push_back(static_cast<size_t>(index.row()));
    // The selection model lists rows in the order of its ranges, so sorting brings them into the
    // order of the view.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Gives null for -1 or a row past the end, so SelectedRow can be passed in directly. The pointer
// is borrowed from the list and should not be kept across changes.
const uint8_t *TTableForm::RowBlockAt(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < view_.Count() ? view_.Row(static_cast<size_t>(row)) : nullptr;
}

std::optional<std::vector<const uint8_t *>> TTableForm::rowsToWrite(bool selectedOnly) const
{
    // No value stands for the whole list in its own order and spares a pointer per row. An empty
    // vector is something else: rows were asked for and none is selected.
    if (!selectedOnly && !view_.Active())
        return std::nullopt;
    std::vector<const uint8_t *> rows;
    if (selectedOnly) {
        for (const size_t row : SelectedRows())
            if (const uint8_t *block = RowBlockAt(static_cast<int>(row)))
                rows.push_back(block);
    } else {
        for (size_t row = 0; row < view_.Count(); ++row)
            rows.push_back(view_.Row(row));
    }
    return rows;
}

void TTableForm::ClipCopy()
{
    const auto rows = rowsToWrite(false);
    std::ostringstream text;
    WriteDelimited(records_, text, '\t', rows ? TRowChoice(*rows) : std::nullopt);
    SetClipboardText(QString::fromLocal8Bit(text.str()));
}

void TTableForm::CopySelectedRows()
{
    const auto rows = rowsToWrite(true);
    std::ostringstream text;
    // For selected rows rowsToWrite returns a vector in every case, so it is read without a test.
    WriteDelimited(records_, text, '\t', TRowChoice(*rows));
    SetClipboardText(QString::fromLocal8Bit(text.str()));
}

void TTableForm::Export(bool selectedOnly)
{
    static const QString csv = QStringLiteral("CSV (*.csv)");
    static const QString json = QStringLiteral("JSON lines (*.jsonl)");
    static const QString legacy = QStringLiteral("Legacy CSV, for older readers (*.csv)");
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({csv, json, legacy});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // Keeps the suffix in step with the chosen format, so a name typed without one gets the right
    // ending.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(filter == json ? QStringLiteral("jsonl") : QStringLiteral("csv"));
    });
    dialog.selectFile(QString::fromLocal8Bit(tableName_) + QStringLiteral(".csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString filter = dialog.selectedNameFilter();
    // The chosen filter decides the format, not the file name: a name ending in .jsonl under the
    // CSV filter is still written as CSV.
    const TExportFormat format = filter == json     ? TExportFormat::JsonLines
                                 : filter == legacy ? TExportFormat::LegacyCsv
                                                    : TExportFormat::Csv;
    SaveToFile(dialog.selectedFiles().first(), format, selectedOnly);
}

bool TTableForm::SaveToFile(const QString &path, TExportFormat format, bool selectedOnly)
{
    const auto chosen = rowsToWrite(selectedOnly);
    const TRowChoice rows = chosen ? TRowChoice(*chosen) : std::nullopt;
    // QSaveFile writes beside the target and replaces it only on commit, so after an error the old
    // file is still there.
    QSaveFile file(path);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else {
        DeviceStreamBuf buffer(file);
        std::ostream out(&buffer);
        switch (format) {
        case TExportFormat::Csv: WriteDelimited(records_, out, ',', rows); break;
        case TExportFormat::JsonLines: WriteJsonLines(records_, out, rows); break;
        // Only this format follows the locale's separator; the plain CSV uses a comma everywhere.
        case TExportFormat::LegacyCsv: WriteTable(records_, out, listSeparator(), rows); break;
        }
        // Pushes what the stream still holds into the buffer, so that the tests below see every
        // write.
        out.flush();
        // The file's own buffer is flushed and checked here: a commit after a
        // write that failed there (a full disk) would still report success
        // and put the cut file in place of the old one.
        if (!buffer.Good() || !out || !file.flush())
            error = file.errorString();
        else if (!file.commit())
            error = file.errorString();
    }
    if (error.isEmpty())
        return true;
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Error writing to file: %1").arg(error));
    return false;
}

void TTableForm::ListViewPopupPopup()
{
    sendItem_->setEnabled(place_.IsService);
    // Sending again needs a service and also a row to take the values from.
    resendItem_->setEnabled(place_.IsService && SelectedRow() >= 0);
    copyRowsItem_->setEnabled(SelectedRow() >= 0);
    const QString valueFilter = popupCell_.isValid() ? ValueFilter(popupCell_) : QString();
    filterValueItem_->setEnabled(!valueFilter.isEmpty());
    filterValueItem_->setText(valueFilter.isEmpty() ? QStringLiteral("&Filter on this value")
                                                    : QStringLiteral("&Filter on this value: %1").arg(valueFilter));
    // Only a list without a key, which keeps its rows in arrival order, is offered a limit.
    rowCapItem_->setEnabled(!records_.HasKey());
    updateCancelItem();
}

TGuiPublisher *TTableForm::servicePublisher() const
{
    // The service is looked up through the parent of the table's node, so a window without a place
    // in the tree has no publisher.
    if (!place_.Node || !place_.Node->parent())
        return nullptr;
    return ServiceOf(place_.Node->parent());
}

void TTableForm::sendClicked()
{
    if (TGuiPublisher *publisher = servicePublisher())
        SendRecord(publisher, nullptr);
}

void TTableForm::resendClicked()
{
    TGuiPublisher *publisher = servicePublisher();
    if (!publisher)
        return;
    // Without a selected row this passes null, the same call as Send makes.
    SendRecord(publisher, RowBlockAt(SelectedRow()));
}

void TTableForm::SendRecord(TGuiPublisher *publisher, const uint8_t *row)
{
    // A row whose time holds no valid date cannot prefill the editors: the
    // error is reported and nothing is sent.
    try {
        // The qualifier is needed: inside the class the plain name means this member and hides the
        // free function.
        glintor::SendRecord(*this, publisher, row);
    } catch (const std::exception &error) {
        QMessageBox::critical(nullptr, QStringLiteral("Glintor"), QString::fromLocal8Bit(error.what()));
    }
}

void TTableForm::makeFilterBar()
{
    filterBar_ = new TFilterBar(this);
    connect(filterBar_, &TFilterBar::FilterEntered, this, &TTableForm::ApplyFilter);
    connect(filterBar_, &TFilterBar::PauseToggled, this, &TTableForm::SetPaused);
    connect(filterBar_, &TFilterBar::FollowToggled, this, &TTableForm::SetFollow);
    filterBar_->SetChecker([this](const QString &text) {
        try {
            // Compiled only to see whether it throws; the result is dropped, and an empty string
            // reports no error. The columns are read at each call, so the check follows a new
            // layout.
            TRowFilter::Compile(text.toStdString(), records_.Extractors(), records_.DataSize());
            return QString();
        } catch (const TFilterError &error) {
            return QString::fromStdString(error.what());
        }
    });
}

void TTableForm::makeSortableHeader()
{
    QHeaderView *header = lv_->horizontalHeader();
    header->setSectionsClickable(true);
    // A click sorts; it does not select the column's cells.
    disconnect(header, &QHeaderView::sectionPressed, lv_, nullptr);
    disconnect(header, &QHeaderView::sectionEntered, lv_, nullptr);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        // Section 0 belongs to no field and does not sort.
        if (section > 0)
            CycleSort(section - 1);
    });
}

bool TTableForm::ApplyFilter(const QString &text)
{
    std::optional<TRowFilter> filter;
    // Blank text leaves the filter empty, which shows every row.
    if (!text.trimmed().isEmpty()) {
        try {
            filter = TRowFilter::Compile(text.toStdString(), records_.Extractors(), records_.DataSize());
        } catch (const TFilterError &error) {
            // The filter in force stays, and only the message shows that the new text was refused.
            filterBar_->ShowError(error.Position, QString::fromStdString(error.what()));
            return false;
        }
    }
    filterBar_->ClearMessage();
    filterBar_->SetApplied(text);
    startBuild(std::move(filter), view_.SortField(), view_.Order());
    return true;
}

void TTableForm::SortBy(int field, TSortOrder order)
{
    // A sort asked for during a new filter's build applies to that filter.
    std::optional<TRowFilter> filter = view_.Building() ? view_.NextFilter() : view_.Filter();
    startBuild(std::move(filter), field, order);
}

void TTableForm::CycleSort(int field)
{
    // Read from the build in progress if there is one, so a second click during a long sort goes
    // on to descending instead of asking for ascending again.
    const int current = view_.Building() ? view_.NextSortField() : view_.SortField();
    const TSortOrder order = view_.Building() ? view_.NextOrder() : view_.Order();
    // Clicks on one column go from ascending to descending to unsorted; another column starts at
    // ascending.
    if (field != current || order == TSortOrder::None)
        SortBy(field, TSortOrder::Ascending);
    else
        SortBy(field, order == TSortOrder::Ascending ? TSortOrder::Descending : TSortOrder::None);
}

void TTableForm::startBuild(std::optional<TRowFilter> filter, int field, TSortOrder order)
{
    takeAnchors();
    // Asked before Begin, which sets the view building in any case.
    const bool wasBuilding = view_.Building();
    view_.Begin(std::move(filter), field, order);
    if (records_.Count() <= buildStep_) {
        finishBuild();
        return;
    }
    filterBar_->ShowProgress(0);
    // A build already under way has a timer pending that will carry on with the new settings; a
    // second timer would start a second chain of steps.
    if (!wasBuilding)
        QTimer::singleShot(0, this, &TTableForm::buildStep);
}

void TTableForm::buildStep()
{
    // The timer may fire after finishBuild has already completed the build, and then nothing is
    // left to do.
    if (!view_.Building())
        return;
    if (!view_.Step(buildStep_)) {
        filterBar_->ShowProgress(static_cast<int>(view_.Progress() * 100));
        // Going back to the event loop between steps lets the window repaint and take input.
        QTimer::singleShot(0, this, &TTableForm::buildStep);
        return;
    }
    viewRebuilt();
}

void TTableForm::finishBuild()
{
    if (!view_.Building())
        return;
    view_.Step(SIZE_MAX);
    viewRebuilt();
}

void TTableForm::viewRebuilt()
{
    filterBar_->ClearMessage();
    showSortIndicator();
    // Records held during the build go in before the count is taken, so the update below covers
    // them as well. The anchors still date from before the build.
    releaseWaiting();
    // An equal count does not mean equal rows: a new sort changes only their order, so everything
    // is repainted here.
    if (!UpdateCount()) {
        restoreAnchors();
        model_->AllChanged();
        updateCaption(model_->ViewCount());
    }
    // A new order or filter keeps the selected row in sight.
    if (anchors_.selected && lv_->currentIndex().isValid())
        lv_->scrollTo(lv_->currentIndex());
    // The rows have just been repainted, so the mark is dropped to spare the next Refresh the same
    // work.
    view_.TakeChanged();
    anchors_.taken = false;
}

void TTableForm::putWaitingIn()
{
    // The held records are versions the rows' history has not seen yet.
    waiting_.Release(records_,
                     [this](const uint8_t *row, const uint8_t *data, size_t size) { noteVersion(row, data, size); });
}

void TTableForm::releaseWaiting()
{
    // A build that ends in a paused view leaves the records waiting until the pause ends.
    if (holding() || waiting_.Count() == 0)
        return;
    putWaitingIn();
}

void TTableForm::showSortIndicator()
{
    QHeaderView *header = lv_->horizontalHeader();
    header->setSortIndicatorShown(view_.Order() != TSortOrder::None);
    // Field 2 sits in section 3, the reverse of the step RestoreColumns takes.
    if (view_.Order() != TSortOrder::None)
        header->setSortIndicator(view_.SortField() + 1, view_.Order() == TSortOrder::Ascending
                                                            ? Qt::AscendingOrder
                                                            : Qt::DescendingOrder);
}

void TTableForm::SetPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    {
        // Without the block, setting the button would send its toggle back into this method.
        const QSignalBlocker quiet(filterBar_->PauseButton());
        filterBar_->PauseButton()->setChecked(paused);
    }
    if (!paused) {
        // paused_ is already false by now, which releaseWaiting depends on. The anchors come first
        // so that the selected and topmost rows can be found again after the waiting records go
        // in.
        takeAnchors();
        releaseWaiting();
        Refresh();
    }
    filterBar_->ShowWaiting(paused_, waiting_.Count());
}

} // namespace glintor
