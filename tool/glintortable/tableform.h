// The window of one table of a stream or service: the record list's rows in
// a virtual view, copy to the clipboard, export to CSV, and for a service's
// table the sending of its message.  Made hidden by the stream view; closing
// it only hides it.  Used on the user-interface thread only.
#pragma once

#include "sortedlist/datalist.h"

#include <QPointer>
#include <QWidget>

#include <climits>
#include <cstdint>
#include <string>

class QAction;
class QMenu;
class QTableView;
class QTreeWidgetItem;

namespace glintor {

class TGlintorForm;
class TGuiListener;
class TGuiPublisher;
class TTableModel;

class TTableForm : public QWidget {
    Q_OBJECT
public:
    TTableForm();
    ~TTableForm() override;

    // The caption for a row count: the table's name and the count in brackets.
    QString Caption(int count) const;
    // Builds the view's columns from the record list's extractors: the
    // zero-width marker column, then one 70-pixel column per field.
    void SetupColumns();
    // The rows on screen: the top row shown and as many as fit below it.
    // False when the window is hidden or the view is empty.
    bool VisibleRows(int &first, int &last) const;
    // The selected row's index, or -1.
    int SelectedRow() const;

    // Copies the table as tab-separated text to the clipboard.
    void ClipCopy();
    // Asks for a file name and saves the table as CSV.
    void SaveToCsv();
    // Writes the table to `path` with the locale's list separator; shows
    // "Error writing to file: %s" and returns false when that fails.  The
    // file is replaced only by a complete new one.
    bool SaveToFile(const QString &path);
    // Enables Send and Resend for the current state.
    void ListViewPopupPopup();
    // Composes, shows and posts this table's message on `publisher`,
    // prefilled from `row` (a row block of this table) when given.
    void SendRecord(TGuiPublisher *publisher, const uint8_t *row);

    QTableView *LV() const { return lv_; }
    TTableModel *Model() const { return model_; }
    QMenu *ListViewPopup() const { return popup_; }
    QAction *SendMenuItem() const { return sendItem_; }
    QAction *ResendMenuItem() const { return resendItem_; }

    TDataList Records;
    // Rows on screen changed in place since the last tick; INT32_MAX and -1
    // when none.
    int32_t DirtyFrom = INT32_MAX;
    int32_t DirtyTo = -1;
    std::string TableName;
    bool IsService = false;
    QPointer<TGlintorForm> MainForm;
    QPointer<TGuiListener> Listener;
    QTreeWidgetItem *Node = nullptr;

private:
    // The service's publisher: the data of the table node's parent.
    TGuiPublisher *servicePublisher() const;
    void sendClicked();
    void resendClicked();

    TTableModel *model_;
    QTableView *lv_;
    QMenu *popup_;
    QAction *sendItem_;
    QAction *resendItem_;
};

} // namespace glintor
