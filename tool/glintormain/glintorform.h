// The main window: the object tree of streams, services and their tables,
// the log list, the command tool bar, and the timer that drives the
// connection and every stream and service.  Everything runs on the
// user-interface thread; modal dialogs opened by its commands let timer
// ticks run inside them, and a tick may delete tree nodes and their objects.
#pragma once

#include "linkkeeper.h"
#include "session.h"
#include "glintorconndialog/editparams.h"

#include <QMainWindow>
#include <QString>

#include <cstdarg>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QListWidget;
class QSplitter;
class QMenu;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace glintor {

class tMorvaConnection;
class TTableForm;
class TGlintorForm;

// Logs through `form` when there is one (views made without a window
// log nothing).
void LogVia(TGlintorForm *form, const char *format, ...) __attribute__((format(printf, 2, 3)));
void LogErrorVia(TGlintorForm *form, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The commands that tool bar buttons and tree menu items stand for.
enum class TCommand { OpenTable, Send, Delete };

class TGlintorForm : public QMainWindow {
    Q_OBJECT
public:
    // Asks for the environment settings through `prompt` (the parameter
    // dialog when none is given) before anything else.
    explicit TGlintorForm(ParamsPrompt prompt = {});
    ~TGlintorForm() override;

    // Adds a log line per 1024-character piece, each with the time of day,
    // and keeps the last 500 lines.
    void AddLog(const QString &text);
    // A line that reports a failure: drawn red and marked as an error.
    void AddErrorLog(const QString &text);
    // Writes every log line (not only those the filter shows) to `path`;
    // false, with the reason shown, when that fails.
    bool SaveLogTo(const QString &path);
    // Whether a log line reports a failure.
    static bool IsErrorLine(const QListWidgetItem &line);
    void AddLogFmt(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void AddLogV(const char *format, va_list args);

    void ExecuteCommand(TCommand command, QTreeWidgetItem *node);
    // Connect when disconnected, else disconnect.
    void doConnectDisconnect();
    void AddStreamBtnClick();
    void AddSvcBtnClick();
    // The button rules for the current selection.
    void ObjectTreeChange();
    void ObjectTreeExit();
    // Sets the tree menu's items up for `node`; false when no menu belongs
    // to it.  The node becomes the selection and the menu's target.
    bool PrepareTreePopup(QTreeWidgetItem *node);
    // Runs a tree menu item on the node the menu was prepared for, when that
    // node still exists.
    void PopupMenuItemClick(QAction *item);
    // One timer tick.
    void doProcessConnection();
    // The session as it stands: window, connection, streams, services,
    // shown tables and columns.
    TSession CurrentSession() const;
    // Writes the session to `path`; a file that cannot be written is logged.
    bool SaveSessionTo(const QString &path);
    // Disconnects, then brings the session of `path` back (a missing file
    // only disconnects).
    void OpenSessionFrom(const QString &path);
    // Gives a table that was just built its remembered columns, and shows
    // it when the session had it open.
    void ApplySession(TTableForm &table);
    // The session loaded last, whose windows come back as they are made.
    const TSession &RememberedSession() const { return session_; }
    // The last resume state of a stream's node as an open parameter
    // ("replstate=..."), empty before its first close.
    std::string ResumeState(QTreeWidgetItem *node) const;
    bool SaveResumeState(QTreeWidgetItem *node, const QString &path);
    // The tree nodes of the table windows that are shown, in tree order.
    std::vector<QTreeWidgetItem *> OpenTables() const;
    void ClearLogMenuItemClick();
    void CopyLogMenuItemClick();
    void CopylineLogMenuItemClick();

    tMorvaConnection *Connection() const { return connection_.get(); }
    // What keeps the connection going through lost links; null when not connected.
    const TLinkKeeper *Link() const { return link_.get(); }
    QTreeWidget *ObjectTree() const { return objectTree_; }
    QListWidget *LogList() const { return logList_; }
    // The text that log lines must contain to be shown (any case).
    QLineEdit *LogFilter() const { return logFilter_; }
    QTimer *ProcessTimer() const { return processTimer_; }
    QAction *ConnectBtn() const { return connectBtn_; }
    QAction *AddStreamBtn() const { return addStreamBtn_; }
    QAction *AddSvcBtn() const { return addSvcBtn_; }
    QAction *DelBtn() const { return delBtn_; }
    QAction *OpenTableBtn() const { return openTableBtn_; }
    QAction *SendTrsBtn() const { return sendTrsBtn_; }
    QMenu *ObjTreePopup() const { return objTreePopup_; }
    QMenu *WindowMenu() const { return windowMenu_; }
    QAction *QuitItem() const { return quitItem_; }
    QAction *AboutItem() const { return aboutItem_; }
    QAction *SaveLogItem() const { return saveLogItem_; }
    // The About box's text: the tool's and the library's versions.
    static QString AboutText();
    QAction *OpenTableMenuItem() const { return openTableMenuItem_; }
    QAction *SendMenuItem() const { return sendMenuItem_; }
    QAction *DeleteMenuItem() const { return deleteMenuItem_; }
    QAction *CopyStateMenuItem() const { return copyStateMenuItem_; }
    QAction *StatsMenuItem() const { return statsMenuItem_; }
    QAction *SentMenuItem() const { return sentMenuItem_; }
    // The image index a command button shows.
    int ConnectBtnImage() const { return connectImage_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Saves the session for the next start.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    // The log list under its filter line.
    QWidget *makeLogPane();
    void showIfWanted(QListWidgetItem *line) const;
    void buildToolBar();
    void buildMenus();
    void disconnectNow();
    // Creates the connection; an address the library refuses is reported.
    void connectTo(const std::string &url);
    void addObject(const TSessionObject &object);
    void saveSessionAs();
    void openSession();
    void saveResumeState(QTreeWidgetItem *node);
    void updateConnectButtons();
    // The action's tooltip names its keyboard shortcut.
    static void showShortcut(QAction *action);
    void deleteAllNodes();
    void deleteNode(QTreeWidgetItem *node);
    bool treeContains(const QTreeWidgetItem *node) const;
    void stepObjects();
    void showStatus(QTreeWidgetItem *item);
    // Moves a history entry that worked to the top, one that failed down;
    // a history that cannot be written is logged.
    void markHistory(const char *file, const std::string &entry, bool worked);
    // The status bar: the connection's state, and the records a second and
    // the time since the last record of the selected stream.
    void showRates();
    // The Window menu: one item per shown table window.
    void fillWindowMenu();
    // Moves a line that one of the last lines already says to the end with
    // a count; false when the text is new.
    bool repeatLine(const QString &stamp, const QString &text);
    void onToolBtnClick(TCommand command);
    // Asks; a history file that cannot be written is reported and gives an
    // empty answer, which abandons the command.
    ParamsAnswer ask(const ParamsRequest &request);
    void reportError(const std::exception &error);
    // Logs the link's going and coming back, once each time.
    void logLinkChange();

    ParamsPrompt prompt_;
    std::unique_ptr<tMorvaConnection> connection_;
    std::unique_ptr<TLinkKeeper> link_;
    bool linkShownDown_ = false;
    QTreeWidget *objectTree_ = nullptr;
    QListWidget *logList_ = nullptr;
    QLineEdit *logFilter_ = nullptr;
    QTimer *processTimer_ = nullptr;
    QAction *connectBtn_ = nullptr;
    QAction *addStreamBtn_ = nullptr;
    QAction *addSvcBtn_ = nullptr;
    QAction *delBtn_ = nullptr;
    QAction *openTableBtn_ = nullptr;
    QAction *sendTrsBtn_ = nullptr;
    QMenu *objTreePopup_ = nullptr;
    QAction *openTableMenuItem_ = nullptr;
    QAction *sendMenuItem_ = nullptr;
    QAction *deleteMenuItem_ = nullptr;
    QAction *copyStateMenuItem_ = nullptr;
    QAction *saveStateMenuItem_ = nullptr;
    QAction *statsMenuItem_ = nullptr;
    QAction *sentMenuItem_ = nullptr;
    QMenu *logPopup_ = nullptr;
    QMenu *windowMenu_ = nullptr;
    QAction *quitItem_ = nullptr;
    QAction *aboutItem_ = nullptr;
    QAction *saveLogItem_ = nullptr;
    QTreeWidgetItem *popupNode_ = nullptr;
    int connectImage_ = 0;
    bool connectionWorked_ = false;
    QSplitter *splitter_ = nullptr;
    // The session loaded last: columns of tables and windows still to open.
    TSession session_;
    QLabel *statusLbl_ = nullptr;
    // The selected stream's record count at the last sample of the rate.
    const void *rateObject_ = nullptr;
    uint64_t rateRecords_ = 0;
    std::chrono::steady_clock::time_point rateAt_{};
    double rate_ = 0;
};

} // namespace glintor
