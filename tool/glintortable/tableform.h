// The window of one table of a stream or service: the record list's rows in
// a virtual view that keeps its selection on its records, copy and export
// of the table or the selected rows, and for a service's table the sending
// of its message.  Made hidden by the stream view; closing it only hides
// it.  Used on the user-interface thread only.
#pragma once

#include "datalist.h"
#include "recordfeed.h"
#include "rowview.h"
#include "tablelayout.h"
#include "rowhistory/rowhistory.h"
#include "waitingrecords.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <deque>
#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTableView;
class QTreeWidgetItem;

namespace glintor {

class TFilterBar;
class TGlintorForm;
class TGuiListener;
class TGuiPublisher;
class TRowDetailPane;
class TTableModel;

// The file formats of an export: standard CSV with a header row, JSON
// lines, and the legacy text with the locale's list separator.
enum class TExportFormat { Csv, JsonLines, LegacyCsv };

// Where a table window belongs: the main window it logs to, the stream view
// that feeds it, its tree node, and whether it is a service's table.
struct TTablePlace {
    QPointer<TGlintorForm> MainForm;
    QPointer<TGuiListener> Listener;
    QTreeWidgetItem *Node = nullptr;
    bool IsService = false;
    // The stream's or service's name, which leads the caption.
    std::string Source;
};

class TTableForm : public QWidget {
    Q_OBJECT
public:
    TTableForm();
    ~TTableForm() override;

    // Sets the table up for a message: the record list, one column per
    // field, the caption.  Drops every row.
    void Configure(const TTableLayout &layout);
    void Place(const TTablePlace &place);

    // The record that the feed routes here; a changed row on screen is
    // redrawn at the next Refresh.
    void TakeRecord(TRecordFeed &feed, const uint8_t *data, size_t size, NullFlags nulls);
    // Drops every row (a new life of the stream) and shows the count.
    void ClearRows();
    // A line above the rows saying why they may not be current (the link
    // to the router went, a snapshot reloads them); hidden when empty.
    void SetStaleNote(const QString &text);
    QString StaleNote() const;
    // Deletes the rows below `revision` and shows the count; their number.
    size_t ClearDeleted(int64_t revision);
    // Once per timer tick: publishes the row count to the view, the caption
    // and the node, and redraws what changed.
    void Refresh();
    // Publishes the record list's count; false when it was already current.
    bool UpdateCount();

    const TDataList &Records() const { return records_; }
    // The rows as the window shows them: filtered and sorted.
    const TRowView &View() const { return view_; }
    // The row block at a row of the window, null beyond the rows.
    const uint8_t *RowBlockAt(int row) const;
    const std::string &TableName() const { return tableName_; }
    bool IsService() const { return place_.IsService; }
    QTreeWidgetItem *Node() const { return place_.Node; }
    TGuiListener *Listener() const;
    TGlintorForm *MainForm() const;

    // The caption for a row count: "SOURCE.table [count]" (the table's
    // name alone without a source); under a filter "[count/total]".
    QString Caption(int count) const;
    // The tree node's text for a row count: "table [count]", under a
    // filter "table [count/total]".
    QString NodeText(int count) const;

    // Filters the rows by an expression over the columns (empty for none);
    // false, with the mistake shown in the filter bar, for a wrong one.  A
    // large table is filtered in steps with the progress shown, the window
    // staying live; records arriving meanwhile wait and follow.
    bool ApplyFilter(const QString &text);
    // Sorting by a column (field index): ascending, descending, or none for
    // key order.  A click on a column's header steps through the three.
    void SortBy(int field, TSortOrder order);
    void CycleSort(int field);
    // Holding the view still: records keep arriving and wait, counted by
    // the badge, and are applied on resume.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    size_t WaitingCount() const { return waiting_.Count(); }
    TFilterBar *FilterBar() const { return filterBar_; }
    // The filter expression that keeps only rows with the value of the cell
    // at `index` in its column (texts and times quoted); empty for a null
    // or undefined cell.
    QString ValueFilter(const QModelIndex &index) const;
    // Applies that filter, within the filter already in force.
    bool FilterOnValue(const QModelIndex &index);
    QAction *FilterOnValueItem() const { return filterValueItem_; }
    // Keeping the last row in view as rows come (the Follow button).
    void SetFollow(bool follow);
    bool Following() const { return follow_; }
    // Selects the row (1 for the first) and scrolls it into view; false
    // beyond the rows.
    bool GoToRow(int row);
    QAction *FindItem() const { return findItem_; }
    QAction *GoToRowItem() const { return goToRowItem_; }
    // The header's menu: one checkable item per column, which hides or
    // shows it; the last shown column cannot be hidden.
    QMenu *HeaderMenu();
    // Tables above this many rows are filtered and sorted in steps of this
    // many rows.
    void SetBuildStep(size_t rows) { buildStep_ = std::max<size_t>(rows, 1); }
    // "SOURCE.table": the caption without the count, by which a session
    // remembers the table.
    std::string SessionName() const;
    // The columns' widths, order, visibility and sort, and putting them
    // back: a remembered sort is applied to the rows, not only drawn.
    QByteArray ColumnState() const;
    void RestoreColumns(const QByteArray &state);
    // The window's size and place, its panes' sizes and whether the row
    // details are shown; false for a state that is not one.  A window
    // without one opens at a first size, cascaded from the windows before.
    QByteArray WindowLayout() const;
    bool RestoreWindowLayout(const QByteArray &state);
    // The most rows a table without a key keeps (0: no limit); the oldest
    // go first, and the caption counts them.  Asked for by the menu's
    // Row limit item.
    void SetRowCap(size_t rows);
    size_t RowCap() const { return records_.RowCap(); }
    QAction *RowCapItem() const { return rowCapItem_; }
    // Whether the window has been placed (shown, or given a layout).
    bool Placed() const { return placed_; }
    // The rows on screen: the top row shown and as many as fit below it.
    // False when the window is hidden or the view is empty.
    bool VisibleRows(int &first, int &last) const;
    // The current row when it is selected, else the first selected row;
    // -1 without a selection.
    int SelectedRow() const;
    // The selected rows in list order.
    std::vector<size_t> SelectedRows() const;

    // Copies the whole table, or the selected rows, with a header row as
    // tab-separated text to the clipboard (a spreadsheet pastes it).
    void ClipCopy();
    void CopySelectedRows();
    // Asks for a file name and a format and exports the table, or only the
    // selected rows.
    void Export(bool selectedOnly);
    // Writes the table (or the selected rows) to `path` in `format`; shows
    // "Error writing to file: %s" and returns false when that fails.  The
    // file is replaced only by a complete new one.
    bool SaveToFile(const QString &path, TExportFormat format = TExportFormat::LegacyCsv, bool selectedOnly = false);
    // Enables Send and Resend for the current state.
    void ListViewPopupPopup();
    // Composes, shows and posts this table's message on `publisher`,
    // prefilled from `row` (a row block of this table) when given.
    void SendRecord(TGuiPublisher *publisher, const uint8_t *row);

    // Changes: the versions of the rows seen this session, the pane that
    // shows the selected row's, and the menu item that shows or hides it.
    const TRowHistory &History() const { return history_; }
    TRowDetailPane *DetailPane() const { return detail_; }
    QAction *DetailsItem() const { return detailsItem_; }
    // How long a changed cell stays highlighted.
    static constexpr std::chrono::milliseconds kHighlightTime{1500};
    // Places `pane` left of the table, as the order book's ladder.
    void AddSidePane(QWidget *pane);

    // Sends the DelOrder of a service for the selected order row, after the
    // user confirmed it in the send dialog; false when there is nothing to
    // cancel or no service that cancels.
    bool CancelSelectedOrder();
    QAction *CancelItem() const { return cancelItem_; }

    QTableView *LV() const { return lv_; }
    TTableModel *Model() const { return model_; }
    QMenu *ListViewPopup() const { return popup_; }
    QAction *CopyRowsItem() const { return copyRowsItem_; }
    QAction *SendMenuItem() const { return sendItem_; }
    QAction *ResendMenuItem() const { return resendItem_; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The service's publisher: the data of the table node's parent.
    TGuiPublisher *servicePublisher() const;
    void sendClicked();
    void resendClicked();
    // A row of the list changed in place: redrawn at the next tick when it
    // is on screen.
    void noteRowChanged(const uint8_t *row);
    // Filter, sort and pause.
    void makeFilterBar();
    void makeSortableHeader();
    // Whether arriving records wait: paused, or the view is being rebuilt.
    bool holding() const { return paused_ || view_.Building(); }
    void startBuild(std::optional<TRowFilter> filter, int field, TSortOrder order);
    void buildStep();
    // Completes a build in progress at once.
    void finishBuild();
    void viewRebuilt();
    // Puts the waiting records into the list, each a version of its row.
    void putWaitingIn();
    // Puts the waiting records into the list when nothing holds them.
    void releaseWaiting();
    void showSortIndicator();
    QString countText(int count) const;
    void updateCaption(int count);
    // The rows to write: the view's (the selected ones, or all when it
    // filters or sorts); none for the whole list in its order.
    std::optional<std::vector<const uint8_t *>> rowsToWrite(bool selectedOnly) const;
    // Once, when rows are first on screen: every column as wide as its
    // title and the texts of the first rows.
    void sizeColumnsOnce();
    // Once, before the first show without a remembered layout: a first size
    // and a place cascaded from the table windows opened before.
    void placeOnce();
    // Before the first insertion or deletion since the last refresh: which
    // records the current row and the top row on screen show.
    void takeAnchors();
    // After the count or order changed: the current row, its selection and
    // the top row go back to the records they showed (found by the key).
    void restoreAnchors();

    // The table inside its panes, and the changes' item in the menu.
    QWidget *setupChanges();
    void noteVersion(const uint8_t *row, const uint8_t *data, size_t size);
    // Once per tick, before the changed range is spent: the highlight's
    // window moves on, rows whose highlight ran out are drawn again, and the
    // detail pane follows new versions.
    void refreshChanges();
    void showDetail();
    void askRowCap();
    void setupNavigation();

    void setupCancel();
    void updateCancelItem();

    TDataList records_;
    TRowHistory history_;
    QAction *cancelItem_ = nullptr;
    TRowDetailPane *detail_ = nullptr;
    QSplitter *sideSplit_ = nullptr;
    QAction *detailsItem_ = nullptr;
    TRowHistory::Clock::time_point detailShown_{};
    // Rows whose highlight runs out at `until` and are then drawn again;
    // all rows on screen when rows came or went meanwhile.
    struct Fade {
        TRowHistory::Clock::time_point until;
        int32_t from;
        int32_t to;
    };
    std::deque<Fade> fades_;
    int fadeCount_ = 0;
    TRowView view_{records_};
    TWaitingRecords waiting_;
    bool paused_ = false;
    size_t buildStep_;
    bool columnsSized_ = false;
    bool placed_ = false;
    QSplitter *tableSplit_ = nullptr;
    std::string tableName_;
    TTablePlace place_;
    // Rows on screen changed in place since the last tick; INT32_MAX and -1
    // when none.
    int32_t dirtyFrom_ = INT32_MAX;
    int32_t dirtyTo_ = -1;
    struct Anchors {
        bool taken = false;
        bool selected = false;
        int currentRow = -1;
        int topRow = -1;
        std::vector<uint8_t> current;
        std::vector<uint8_t> top;
        // The list's dropped count then: a log's rows move up as its
        // oldest go.
        uint64_t dropped = 0;
    } anchors_;
    uint64_t droppedShown_ = 0;
    QAction *rowCapItem_ = nullptr;
    QAction *filterValueItem_ = nullptr;
    QAction *findItem_ = nullptr;
    QAction *goToRowItem_ = nullptr;
    QMenu *headerMenu_ = nullptr;
    QPersistentModelIndex popupCell_;
    bool follow_ = false;
    TTableModel *model_;
    TFilterBar *filterBar_;
    QLabel *staleLbl_;
    QTableView *lv_;
    QMenu *popup_;
    QAction *copyRowsItem_;
    QAction *sendItem_;
    QAction *resendItem_;
};

} // namespace glintor
