/*
 * Runs the main window: a tree of streams and services with their tables below them, a log, a
 * toolbar and menus. One timer drives the work: a tick steps the connection through its keeper,
 * then the objects at the top of the tree, and then refreshes the status bar. Those objects hold a
 * plain pointer to the connection, so the nodes are deleted before it. Dialogs run their own event
 * loop, in which a tick may free nodes or drop the connection, so code that continues after a
 * dialog checks again. A loaded session stays in memory, is applied to a table by name and is
 * merged with the live state on saving.
 */
#include "glintorform.h"

#include "guilistener.h"
#include "guipublisher.h"
#include "imagelists.h"
#include "glintorconndialog/urlitems.h"
#include "loginsecret.h"
#include "objectnode.h"
#include "gateobjects/morvaenv.h"
#include "glintortable/clipboardtext.h"
#include "glintortable/filterbar.h"
#include "glintortable/tableform.h"
#include "params/historyfile.h"
#include "params/paramstrings.h"
#include "resulttext.h"
#include "connect_secrets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QStyle>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QMenu>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace glintor {
namespace {

// Longest text of one log row, in characters; AddLog splits longer texts.
constexpr int kLogPiece = 1024;
// The log keeps this many rows and drops the oldest first.
constexpr int kLogLines = 500;
// A tick without errors makes at least this many steps. From then on it ends at a step that
// reports an action, or when the record budget is spent.
constexpr int kMaxConnectionSteps = 50;
// While records flow, a tick takes them for up to this long before the
// tables repaint: one message a step and a fixed number of steps a tick
// capped the intake at a few thousand records a second, and each tick's
// repaint of the open tables costs far more than the records it shows.
constexpr qint64 kRecordBudgetMs = 20;
// Timer intervals in milliseconds: short while connected, so that messages are taken promptly, and
// long while there is nothing to step.
constexpr int kConnectedInterval = 10;
constexpr int kIdleInterval = 250;
// How many of the last log lines a new line is compared with.
constexpr int kRepeatWindow = 10;
// Holds a row's text without time stamp and count, because repeats are found by comparing this and
// not what is displayed.
constexpr int kLineText = Qt::UserRole;
// How long a stream's or service's error stays in the status bar.
constexpr int kErrorShownMs = 15000;
// How often the row's text has been logged; it starts at 1 and is shown from 2 on.
constexpr int kLineCount = Qt::UserRole + 1;
// Set by AddErrorLog and read by IsErrorLine, so that errors are known by data and not by their
// colour.
constexpr int kLineError = Qt::UserRole + 2;

// Formats in two passes: the first call writes nothing and returns the length, the second fills a
// buffer of that size, so no message is cut off.
std::string vformat(const char *format, va_list args)
{
    va_list copy;
    // A va_list is used up by the first pass, so that pass gets a copy and the second one the
    // original.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Covers both an empty result and a negative return, which vsnprintf gives for a format error.
    if (length <= 0)
        return {};
    // One byte more for the terminating null that vsnprintf writes; the returned string leaves it
    // out.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

} // namespace

TGlintorForm::TGlintorForm(ParamsPrompt prompt) : prompt_(std::move(prompt))
{
    // Without a prompt from the caller the real dialog is used, with this window as its parent.
    if (!prompt_)
        prompt_ = [this](const ParamsRequest &request) { return EditParams(request, this); };
    setWindowTitle(QStringLiteral("Glintor"));
    // The sizes of the controls are laid out for an 11-pixel font.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    resize(505, 314);
    setMinimumSize(450, 100);
    // Subtracting the window's own centre turns the screen's centre into a top left corner: for
    // 505 by 314 that centre is (252, 156), so a screen centred on (960, 540) places the window at
    // (708, 384).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The order counts: the toolbar adds its delete action to the tree, and the menus connect to
    // the log list, both of which buildControls creates.
    buildControls();
    buildToolBar();
    buildMenus();

    processTimer_ = new QTimer(this);
    processTimer_->setInterval(kIdleInterval);
    connect(processTimer_, &QTimer::timeout, this, &TGlintorForm::doProcessConnection);

    // The environment is asked for once; no wrapper exists yet, so it opens
    // with these settings at the first connect.
    const ParamsAnswer env = ask(EnvironmentRequest());
    tMorvaEnv::SetSettings(env.Params);
    // The last session comes back: window, connection, streams, services.
    OpenSessionFrom(QString::fromLatin1(kSessionFile));
    // The dialogs above may run an event loop. As the timer starts only now, none of its ticks can
    // meet a session that is half restored.
    processTimer_->start();
    // Without a session to bring back, the routers used before are offered
    // at once: connecting is what a first start is for.
    if (!connection_ && !LoadHistoryFile(kConnectionHistory).empty())
        doConnectDisconnect();
}

// The nodes are deleted here, while the connection and the other members still live. Left to Qt's
// clean-up of child widgets, they would go only after the members had been destroyed.
TGlintorForm::~TGlintorForm()
{
    processTimer_->stop();
    deleteAllNodes();
    connection_.reset();
}

void TGlintorForm::buildControls()
{
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter_ = splitter;
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    objectTree_ = new QTreeWidget(splitter);
    objectTree_->setHeaderHidden(true);
    objectTree_->setIndentation(19);
    objectTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    objectTree_->setUniformRowHeights(true);
    // Both need the filter: focus events arrive at the tree itself, context menu events at its
    // viewport.
    objectTree_->installEventFilter(this);
    objectTree_->viewport()->installEventFilter(this);
    splitter->addWidget(objectTree_);
    splitter->addWidget(makeLogPane());
    splitter->setStretchFactor(1, 1);
    // 189 and 313 plus the handle's 3 pixels make up the window's initial width of 505.
    splitter->setSizes({189, 313});
    setCentralWidget(splitter);
    setStatusBar(new QStatusBar(this));
    statusLbl_ = new QLabel(this);
    statusBar()->addWidget(statusLbl_, 1);
    connect(objectTree_, &QTreeWidget::currentItemChanged, this, [this] { ObjectTreeChange(); });
}

void TGlintorForm::buildToolBar()
{
    auto *bar = new QToolBar(this);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(22, 20));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setFixedHeight(40 + 2 * bar->contentsMargins().top());
    addToolBar(Qt::BottomToolBarArea, bar);
    // Makes one action with its icon and caption. Actions that need a connection or a chosen node
    // start disabled and are enabled by updateConnectButtons or ObjectTreeChange.
    auto button = [bar](const char *caption, int image, bool enabled) {
        QAction *action = bar->addAction(BigCmd(image), QString::fromLatin1(caption));
        action->setEnabled(enabled);
        // 63 by 40 pixels, wider only where a caption would not fit.
        if (QWidget *widget = bar->widgetForAction(action))
            widget->setMinimumSize(63, 40);
        return action;
    };
    connectBtn_ = button("Connect", bcConnect, true);
    bar->addSeparator();
    addStreamBtn_ = button("Add stream", bcAddStream, false);
    addSvcBtn_ = button("Add service", bcAddService, false);
    delBtn_ = button("Delete", bcDelete, false);
    bar->addSeparator();
    openTableBtn_ = button("Open table", bcOpenTable, false);
    sendTrsBtn_ = button("Send", bcSend, false);
    const std::pair<QAction *, QKeySequence> keys[] = {
        {connectBtn_, QKeySequence(Qt::CTRL | Qt::Key_K)},
        {addStreamBtn_, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {addSvcBtn_, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {delBtn_, QKeySequence(QKeySequence::Delete)},
        {openTableBtn_, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {sendTrsBtn_, QKeySequence(Qt::CTRL | Qt::Key_Return)},
    };
    for (const auto &[action, key] : keys) {
        action->setShortcut(key);
        showShortcut(action);
    }
    // Delete acts in the tree only, where the node to delete is chosen.
    delBtn_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // With a widget context the shortcut works only for widgets that own the action, so the tree
    // has to be given it too.
    objectTree_->addAction(delBtn_);
    connect(connectBtn_, &QAction::triggered, this, &TGlintorForm::doConnectDisconnect);
    connect(addStreamBtn_, &QAction::triggered, this, &TGlintorForm::AddStreamBtnClick);
    connect(addSvcBtn_, &QAction::triggered, this, &TGlintorForm::AddSvcBtnClick);
    connect(delBtn_, &QAction::triggered, this, [this] { onToolBtnClick(TCommand::Delete); });
    connect(openTableBtn_, &QAction::triggered, this, [this] { onToolBtnClick(TCommand::OpenTable); });
    connect(sendTrsBtn_, &QAction::triggered, this, [this] { onToolBtnClick(TCommand::Send); });
}

void TGlintorForm::buildMenus()
{
    QMenu *sessionMenu = menuBar()->addMenu(QStringLiteral("&Session"));
    connect(sessionMenu->addAction(QStringLiteral("&Open session...")), &QAction::triggered, this,
            &TGlintorForm::openSession);
    connect(sessionMenu->addAction(QStringLiteral("&Save session as...")), &QAction::triggered, this,
            &TGlintorForm::saveSessionAs);
    // Kept in a member because the log's context menu shows the same action.
    saveLogItem_ = sessionMenu->addAction(QStringLiteral("Save &log to file..."));
    connect(saveLogItem_, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save log"),
                                                          QStringLiteral("glintor.log"),
                                                          QStringLiteral("Text (*.log *.txt)"));
        if (!path.isEmpty())
            SaveLogTo(path);
    });
    sessionMenu->addSeparator();
    quitItem_ = sessionMenu->addAction(QStringLiteral("&Quit"));
    quitItem_->setShortcut(QKeySequence::Quit);
    // Lets the shortcut work while a table window is the active one.
    quitItem_->setShortcutContext(Qt::ApplicationShortcut);
    // Quitting goes through close(), so that closeEvent gets to save the session.
    connect(quitItem_, &QAction::triggered, this, &QWidget::close);
    windowMenu_ = menuBar()->addMenu(QStringLiteral("&Window"));
    // Filled each time it opens, because tables come and go without telling this menu.
    connect(windowMenu_, &QMenu::aboutToShow, this, &TGlintorForm::fillWindowMenu);
    QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    aboutItem_ = helpMenu->addAction(QStringLiteral("&About Glintor"));
    connect(aboutItem_, &QAction::triggered, this,
            [this] { QMessageBox::about(this, QStringLiteral("About Glintor"), AboutText()); });

    objTreePopup_ = new QMenu(this);
    openTableMenuItem_ = objTreePopup_->addAction(TreeImages(tiStreamTable), QStringLiteral("&Open table"));
    sendMenuItem_ = objTreePopup_->addAction(TreeImages(tiSend), QStringLiteral("&Send"));
    objTreePopup_->addSeparator();
    deleteMenuItem_ = objTreePopup_->addAction(QStringLiteral("&Delete"));
    objTreePopup_->addSeparator();
    copyStateMenuItem_ = objTreePopup_->addAction(QStringLiteral("&Copy resume state"));
    saveStateMenuItem_ = objTreePopup_->addAction(QStringLiteral("Save &resume state..."));
    statsMenuItem_ = objTreePopup_->addAction(QStringLiteral("S&tatistics"));
    sentMenuItem_ = objTreePopup_->addAction(QStringLiteral("Sent tra&nsactions"));
    // The items start disabled; PrepareTreePopup sets each one for the node under the mouse before
    // the menu opens. One handler serves them all and tells them apart by the action's pointer.
    for (QAction *item : {openTableMenuItem_, sendMenuItem_, deleteMenuItem_, copyStateMenuItem_, saveStateMenuItem_,
                          statsMenuItem_, sentMenuItem_}) {
        item->setEnabled(false);
        connect(item, &QAction::triggered, this, [this, item] { PopupMenuItemClick(item); });
    }

    logPopup_ = new QMenu(this);
    logPopup_->addAction(saveLogItem_);
    connect(logPopup_->addAction(QStringLiteral("&Clear")), &QAction::triggered, this,
            &TGlintorForm::ClearLogMenuItemClick);
    connect(logPopup_->addAction(QStringLiteral("&Copy to clipboard")), &QAction::triggered, this,
            &TGlintorForm::CopyLogMenuItemClick);
    connect(logPopup_->addAction(QStringLiteral("Copy &line to clipboard")), &QAction::triggered, this,
            &TGlintorForm::CopylineLogMenuItemClick);
    // The signal comes only because makeLogPane gave the list the custom context menu policy. The
    // position is relative to the viewport and has to be mapped to the screen for exec().
    connect(logList_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { logPopup_->exec(logList_->viewport()->mapToGlobal(pos)); });
}

// The tooltip is a fixed copy of caption and key, such as "Connect (Ctrl+K)", so this has to run
// again whenever the caption changes, as updateConnectButtons does.
void TGlintorForm::showShortcut(QAction *action)
{
    action->setToolTip(QStringLiteral("%1 (%2)").arg(action->text(),
                                                     action->shortcut().toString(QKeySequence::NativeText)));
}

// Turns an exception from the prompt, such as a history that cannot be written, into a message and
// an empty answer. Callers therefore handle a failure just like a cancelled dialog.
ParamsAnswer TGlintorForm::ask(const ParamsRequest &request)
{
    try {
        return prompt_(request);
    } catch (const std::exception &error) {
        reportError(error);
        return {};
    }
}

QWidget *TGlintorForm::makeLogPane()
{
    auto *pane = new QWidget(this);
    logFilter_ = new QLineEdit(pane);
    logFilter_->setPlaceholderText(QStringLiteral("Show only log lines containing..."));
    logFilter_->setClearButtonEnabled(true);
    logList_ = new QListWidget(pane);
    logList_->setUniformItemSizes(true);
    logList_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(logFilter_);
    layout->addWidget(logList_);
    // Each change of the filter goes over all rows again, so clearing it brings the hidden ones
    // back.
    connect(logFilter_, &QLineEdit::textChanged, this, [this] {
        for (int i = 0; i < logList_->count(); ++i)
            showIfWanted(logList_->item(i));
    });
    return pane;
}

// Rows are hidden, not removed, so saving or copying the whole log includes those the filter
// hides. An empty filter shows everything, and case is ignored.
void TGlintorForm::showIfWanted(QListWidgetItem *line) const
{
    const QString wanted = logFilter_->text();
    line->setHidden(!wanted.isEmpty() && !line->text().contains(wanted, Qt::CaseInsensitive));
}

void TGlintorForm::reportError(const std::exception &error)
{
    QMessageBox::critical(this, QStringLiteral("Glintor"), QString::fromLocal8Bit(error.what()));
}

// Adds a text under one time stamp, as one row or as several pieces. Only a text that fits one row
// is checked for a repeat, since the pieces of a longer one are stored separately. An empty text
// adds no row.
void TGlintorForm::AddLog(const QString &text)
{
    const QString stamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz "));
    if (text.size() < kLogPiece && repeatLine(stamp, text))
        return;
    // 2500 characters give rows of 1024, 1024 and 452. With exactly 2048 the third piece is empty
    // and skipped, and being shorter than a full piece it also ends the loop.
    for (qsizetype start = 0;; start += kLogPiece) {
        const QString piece = text.mid(start, kLogPiece);
        if (!piece.isEmpty()) {
            auto *line = new QListWidgetItem(stamp + piece);
            line->setData(kLineText, piece);
            line->setData(kLineCount, 1);
            logList_->addItem(line);
            showIfWanted(line);
        }
        if (piece.size() < kLogPiece)
            break;
    }
    // takeItem only detaches a row from the list, so the row has to be deleted as well.
    while (logList_->count() > kLogLines)
        delete logList_->takeItem(0);
}

bool TGlintorForm::repeatLine(const QString &stamp, const QString &text)
{
    // A line that one of the last few lines already says is moved to the
    // end with a count, so a failure that repeats (two lines a retry, say)
    // does not flood the log.
    const int count = logList_->count();
    // Searches from the newest row back: with 30 rows it looks at indexes 29 down to 20, and with
    // fewer than ten at all of them.
    for (int i = count - 1; i >= 0 && i >= count - kRepeatWindow; --i) {
        QListWidgetItem *line = logList_->item(i);
        if (line->data(kLineText).toString() != text)
            continue;
        // The count must be read before the old row is deleted in the next step.
        const int times = line->data(kLineCount).toInt() + 1;
        delete logList_->takeItem(i);
        // A fresh row with a new time stamp and no error mark; AddErrorLog puts the mark on after
        // AddLog returns.
        auto *again = new QListWidgetItem(stamp + text + QStringLiteral(" (%1 times)").arg(times));
        again->setData(kLineText, text);
        again->setData(kLineCount, times);
        // Added at the end, which AddErrorLog relies on when it marks the last row. The number of
        // rows stays the same, so no trimming is needed.
        logList_->addItem(again);
        showIfWanted(again);
        return true;
    }
    return false;
}

void TGlintorForm::AddLogFmt(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    AddLogV(format, args);
    va_end(args);
}

// A null form drops the message, so callers without a window need no check of their own.
void LogVia(TGlintorForm *form, const char *format, ...)
{
    if (!form)
        return;
    va_list args;
    va_start(args, format);
    form->AddLogV(format, args);
    va_end(args);
}

// Like LogVia, but the line is marked as an error.
void LogErrorVia(TGlintorForm *form, const char *format, ...)
{
    if (!form)
        return;
    va_list args;
    va_start(args, format);
    form->AddErrorLog(QString::fromLocal8Bit(vformat(format, args)));
    va_end(args);
}

void TGlintorForm::AddErrorLog(const QString &text)
{
    AddLog(text);
    // The line just added (or moved to the end with its count).
    if (logList_->count() == 0)
        return;
    QListWidgetItem *line = logList_->item(logList_->count() - 1);
    line->setData(kLineError, true);
    line->setForeground(QColor(176, 0, 32));
    line->setIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
}

bool TGlintorForm::IsErrorLine(const QListWidgetItem &line)
{
    return line.data(kLineError).toBool();
}

// Writes the displayed text of each row in UTF-8, time stamp and repeat count included. Returns
// false after telling the user when opening, writing or committing fails.
bool TGlintorForm::SaveLogTo(const QString &path)
{
    QByteArray text;
    for (int i = 0; i < logList_->count(); ++i)
        text += logList_->item(i)->text().toUtf8() + '\n';
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Error writing to file: %1").arg(file.errorString()));
    return false;
}

QString TGlintorForm::AboutText()
{
    return QStringLiteral("<b>Glintor %1</b><p>Inspects a messaging and replication router: live tables of its "
                          "replicated streams, messages sent to its services, and a log of every event.</p>"
                          "<p>Library: morva %2</p>")
        .arg(QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("(development build)")
                                                                : QCoreApplication::applicationVersion(),
             QStringLiteral(MORVA_VERSION_STRING));
}

void TGlintorForm::AddLogV(const char *format, va_list args)
{
    AddLog(QString::fromLocal8Bit(vformat(format, args)));
}

void TGlintorForm::deleteNode(QTreeWidgetItem *node)
{
    // Taken out of the tree first, so no selection signal sees a node that is
    // being destroyed.
    if (QTreeWidgetItem *parent = node->parent())
        parent->removeChild(node);
    else
        objectTree_->takeTopLevelItem(objectTree_->indexOfTopLevelItem(node));
    // Deleting an item also deletes its child items, so the table nodes go with their stream or
    // service.
    delete node;
}

void TGlintorForm::deleteAllNodes()
{
    while (objectTree_->topLevelItemCount() > 0)
        deleteNode(objectTree_->topLevelItem(objectTree_->topLevelItemCount() - 1));
}

// Looks for the address among the nodes now in the tree and does not read through the pointer it
// is given. That is why it can answer for a node that may have been freed since the pointer was
// stored.
bool TGlintorForm::treeContains(const QTreeWidgetItem *node) const
{
    if (!node)
        return false;
    std::vector<QTreeWidgetItem *> pending;
    for (int i = 0; i < objectTree_->topLevelItemCount(); ++i)
        pending.push_back(objectTree_->topLevelItem(i));
    // A list of pending nodes replaces recursion: each node taken off it is compared, then its
    // children are added.
    while (!pending.empty()) {
        QTreeWidgetItem *item = pending.back();
        pending.pop_back();
        if (item == node)
            return true;
        for (int i = 0; i < item->childCount(); ++i)
            pending.push_back(item->child(i));
    }
    return false;
}

// Needs a connection, as its address is read for the log line; callers check for one first. The
// nodes go before the connection because their objects were given a plain pointer to it.
void TGlintorForm::disconnectNow()
{
    deleteAllNodes();
    AddLogFmt("Disconnect: %s", morva::common::maskedUrl(connection_->Url()).c_str());
    // The keeper was built on a reference to the connection, so it is dropped first.
    link_.reset();
    connection_.reset();
    setWindowTitle(QStringLiteral("Glintor"));
    updateConnectButtons();
}

// Brings the buttons in line with whether a connection exists. Those that act on a chosen node are
// switched off either way, until ObjectTreeChange finds a suitable node.
void TGlintorForm::updateConnectButtons()
{
    const bool connected = connection_ != nullptr;
    addStreamBtn_->setEnabled(connected);
    addSvcBtn_->setEnabled(connected);
    delBtn_->setEnabled(false);
    openTableBtn_->setEnabled(false);
    sendTrsBtn_->setEnabled(false);
    connectBtn_->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    showShortcut(connectBtn_);
    connectImage_ = connected ? bcDisconnect : bcConnect;
    connectBtn_->setIcon(BigCmd(connectImage_));
}

// One button for both directions: an existing connection is dropped, otherwise the user is asked
// for an address. A cancelled or failed question leaves everything disconnected.
void TGlintorForm::doConnectDisconnect()
{
    if (connection_) {
        disconnectNow();
        return;
    }
    const ParamsAnswer answer = ask(ConnectionRequest());
    if (!answer.Params.empty())
        connectTo(answer.Params);
    updateConnectButtons();
}

// Creates the connection and its keeper but does not open the link; the timer's steps do that. If
// the library refuses the address, the function returns after a message and connection_ is left as
// it was.
void TGlintorForm::connectTo(const std::string &typed)
{
    // The library wants the application named; an address without the name
    // gets the tool's, as the command-line tool gives its own.
    const std::string url = morva::common::withAppName(typed, "glintor");
    // Held in a local until the handle is checked, so a refused address is freed on return and
    // does not become the current connection.
    auto connection = std::make_unique<tMorvaConnection>(url);
    // Secrets go to the library only, never onto the screen.
    const std::string shown = morva::common::maskedUrl(url);
    if (!connection->HasHandle()) {
        // An address the library cannot use would look connected and do
        // nothing: say why instead, about the address as the user wrote it.
        const std::string refused = morva::common::maskedUrl(typed);
        const uint32_t result = connection->CreateResult();
        const std::string hint = AddressHint(typed);
        AddLogFmt("Connect: %s refused: %s", refused.c_str(), ResultText(result).c_str());
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QString::fromLocal8Bit("Cannot connect to " + refused + ": " + ResultText(result) +
                                                     "\n\n" + (hint.empty() ? ConnectionAdvice(result) : hint)));
        return;
    }
    // The password is an open setting: it is in no address the tool keeps.
    connection->SetOpenParams(LoginSettings());
    // From here on the tick sees the connection. The login settings are already in place, because
    // the keeper's first step may open it.
    connection_ = std::move(connection);
    // The keeper works on the connection it was given, so each new connection gets a new one.
    link_ = std::make_unique<TLinkKeeper>(*connection_);
    // Both flags belong to one connection: the first lets a change of the link be logged once, the
    // second lets a working address be marked once in its history.
    linkShownDown_ = false;
    connectionWorked_ = false;
    setWindowTitle(QStringLiteral("Glintor: %1").arg(QString::fromLocal8Bit(shown)));
    AddLogFmt("Connect: %s", shown.c_str());
}

void TGlintorForm::AddStreamBtnClick()
{
    if (!connection_)
        return;
    const ParamsAnswer answer = ask(ObjectRequest(false));
    // A tick inside the dialog may have disconnected.
    if (!answer.Params.empty() && connection_)
        addObject({answer.Params, answer.OpenParams, false});
}

void TGlintorForm::AddSvcBtnClick()
{
    if (!connection_)
        return;
    const ParamsAnswer answer = ask(ObjectRequest(true));
    if (!answer.Params.empty() && connection_)
        addObject({answer.Params, answer.OpenParams, true});
}

// Adds a node at the top level and gives it a publisher or a listener. Needs a connection, because
// the object gets a plain pointer to it; callers check before they come here.
void TGlintorForm::addObject(const TSessionObject &object)
{
    auto *node = new TObjectNode(QString::fromLocal8Bit(object.Url), object.IsService ? tiService : tiStream);
    // The node joins the tree before its object is built, as the object is handed both the tree
    // and the node.
    objectTree_->addTopLevelItem(node);
    if (object.IsService)
        node->SetObject(std::make_unique<TGuiPublisher>(connection_.get(), this, objectTree_, node,
                                                        object.OpenParams, object.Url));
    else
        node->SetObject(std::make_unique<TGuiListener>(connection_.get(), this, objectTree_, node,
                                                       object.OpenParams, object.Url));
}

// Collects what is to be saved from the window, the tree and the tables, without changing the
// session held in memory.
TSession TGlintorForm::CurrentSession() const
{
    // Starts from the loaded session, so the columns, filters and windows of tables that do not
    // exist at the moment are kept. Objects and open tables are rebuilt from the tree, or deleted
    // ones would come back.
    TSession session = session_;
    session.Geometry = saveGeometry();
    session.Splitter = splitter_->saveState();
    // An empty connection means that the next start restores no objects either. Items that carry a
    // password or token are taken out before the address is stored.
    session.Connection = connection_ ? WithoutSecrets(connection_->Url()) : std::string();
    session.Objects.clear();
    session.OpenTables.clear();
    for (int i = 0; i < objectTree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = objectTree_->topLevelItem(i);
        const tMorvaCustom *object = ObjectOf(node);
        if (!object)
            continue;
        const bool service = ServiceOf(node) != nullptr;
        const std::string name = node->text(0).toLocal8Bit().toStdString();
        session.Objects.push_back({name, object->OpenParams(), service});
        if (const TGuiListener *stream = StreamOf(node))
            stream->KeepWindows(name, session);
        for (int j = 0; j < node->childCount(); ++j)
            if (const TTableForm *table = TableOf(node->child(j))) {
                session.Columns[table->SessionName()] = table->ColumnState();
                // Only a row cap that differs from the default is stored. Going back to the
                // default has to erase the entry copied from the loaded session, or the old cap
                // would return.
                if (table->RowCap() != TDataList::kDefaultRowCap)
                    session.RowCaps[table->SessionName()] = table->RowCap();
                else
                    session.RowCaps.erase(table->SessionName());
                if (!table->FilterBar()->Recent().isEmpty())
                    session.RecentFilters[table->SessionName()] = table->FilterBar()->Recent();
                if (table->Placed())
                    session.Windows[table->SessionName()] = table->WindowLayout();
                // Only visible tables are listed as open; ApplySession shows them again when they
                // are next built.
                if (table->isVisible())
                    session.OpenTables.push_back(table->SessionName());
            }
    }
    return session;
}

// A failure goes to the log and the return value, not into a message box, so it does not hold up
// closing the window.
bool TGlintorForm::SaveSessionTo(const QString &path)
{
    if (SaveSession(path, CurrentSession()))
        return true;
    AddLogFmt("Session: %s cannot be written.", path.toLocal8Bit().constData());
    return false;
}

// Replaces the current connection and its objects with those of the file. Window geometry and
// splitter are touched only when the session has values for them.
void TGlintorForm::OpenSessionFrom(const QString &path)
{
    if (connection_)
        disconnectNow();
    // Stored before the objects are added, because ApplySession takes each table's settings from
    // this member.
    session_ = LoadSession(path);
    if (!session_.Geometry.isEmpty())
        restoreGeometry(session_.Geometry);
    if (!session_.Splitter.isEmpty())
        splitter_->restoreState(session_.Splitter);
    // Objects need a connection, so they are added only if connectTo has accepted the address; a
    // session without an address adds none.
    if (!session_.Connection.empty()) {
        connectTo(session_.Connection);
        if (connection_)
            for (const TSessionObject &object : session_.Objects)
                addObject(object);
    }
    updateConnectButtons();
}

// Gives a table the settings stored under its session name. A setting without an entry is left as
// the table has it.
void TGlintorForm::ApplySession(TTableForm &table)
{
    const std::string name = table.SessionName();
    if (const auto columns = session_.Columns.find(name); columns != session_.Columns.end())
        table.RestoreColumns(columns->second);
    if (const auto recent = session_.RecentFilters.find(name); recent != session_.RecentFilters.end())
        table.FilterBar()->SetRecent(recent->second);
    if (const auto cap = session_.RowCaps.find(name); cap != session_.RowCaps.end())
        table.SetRowCap(cap->second);
    // The layout is restored before the window may be shown below, so that it opens in its old
    // place.
    if (const auto window = session_.Windows.find(name); window != session_.Windows.end())
        table.RestoreWindowLayout(window->second);
    // A window that was open comes back once, with the first build of its
    // table.
    auto &open = session_.OpenTables;
    if (const auto found = std::find(open.begin(), open.end(), name); found != open.end()) {
        open.erase(found);
        table.show();
    }
}

void TGlintorForm::closeEvent(QCloseEvent *event)
{
    // The result is not looked at: a session that cannot be written does not stop the window from
    // closing.
    SaveSessionTo(QString::fromLatin1(kSessionFile));
    QMainWindow::closeEvent(event);
}

void TGlintorForm::saveSessionAs()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save session as"), QString(),
                                                      QStringLiteral("Glintor session (*.ini)"));
    if (!path.isEmpty())
        SaveSessionTo(path);
}

void TGlintorForm::openSession()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open session"), QString(),
                                                      QStringLiteral("Glintor session (*.ini)"));
    if (!path.isEmpty())
        OpenSessionFrom(path);
}

// Carries out a command from the toolbar, the context menu or the window menu on one node. Object
// nodes and table nodes are told apart by what they hold; a node that is neither is ignored.
void TGlintorForm::ExecuteCommand(TCommand command, QTreeWidgetItem *node)
{
    if (!node)
        return;
    if (ObjectOf(node)) {
        deleteNode(node);
        // The current item may have changed with the deletion, so the buttons are set again.
        ObjectTreeChange();
        return;
    }
    TTableForm *table = TableOf(node);
    if (!table)
        return;
    if (command == TCommand::OpenTable) {
        // Clears only the minimized bit, so a maximized window comes back maximized.
        table->setWindowState((table->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        table->show();
        table->raise();
        table->activateWindow();
    } else if (command == TCommand::Send && table->IsService()) {
        // The publisher belongs to the service node, which is the table's parent, so it is looked
        // up one level above.
        if (TGuiPublisher *publisher = node->parent() ? ServiceOf(node->parent()) : nullptr)
            table->SendRecord(publisher, nullptr);
    }
}

void TGlintorForm::onToolBtnClick(TCommand command)
{
    if (QTreeWidgetItem *node = objectTree_->currentItem())
        ExecuteCommand(command, node);
}

// Runs the chosen item of the context menu on the node that PrepareTreePopup remembered.
void TGlintorForm::PopupMenuItemClick(QAction *item)
{
    // Taken and cleared at once, so that a node serves one choice only. Ticks go on while the menu
    // is open, hence the check that the node is still in the tree.
    QTreeWidgetItem *node = popupNode_;
    popupNode_ = nullptr;
    if (!treeContains(node))
        return;
    if (item == openTableMenuItem_)
        ExecuteCommand(TCommand::OpenTable, node);
    else if (item == sendMenuItem_)
        ExecuteCommand(TCommand::Send, node);
    else if (item == deleteMenuItem_)
        ExecuteCommand(TCommand::Delete, node);
    else if (item == copyStateMenuItem_)
        SetClipboardText(QString::fromLocal8Bit(ResumeState(node)));
    else if (item == saveStateMenuItem_)
        saveResumeState(node);
    else if (item == statsMenuItem_ && StreamOf(node))
        StreamOf(node)->ShowStatistics();
    else if (item == sentMenuItem_ && ServiceOf(node))
        ServiceOf(node)->ShowSent();
}

// Gives an empty string for a node that is no stream or has no state yet. PrepareTreePopup uses
// that to disable the copy and save items.
std::string TGlintorForm::ResumeState(QTreeWidgetItem *node) const
{
    const TGuiListener *stream = StreamOf(node);
    if (!stream || stream->ResumeState().empty())
        return {};
    // As an open parameter: a reader opened with it goes on where this
    // stream stopped.
    return "replstate=" + stream->ResumeState();
}

// Writes the open parameter as one line ending in a newline. As in SaveLogTo, the target is
// replaced only once everything has been written.
bool TGlintorForm::SaveResumeState(QTreeWidgetItem *node, const QString &path)
{
    QSaveFile file(path);
    const QByteArray text = QByteArray::fromStdString(ResumeState(node) + "\n");
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Error writing to file: %1").arg(file.errorString()));
    return false;
}

void TGlintorForm::saveResumeState(QTreeWidgetItem *node)
{
    const QString name = QString::fromLocal8Bit(ObjectName(node->text(0).toLocal8Bit().toStdString()));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save resume state"),
                                                      name + QStringLiteral(".replstate"));
    // Ticks go on while the file dialog is open and may have freed the node, so it is looked up
    // again before use.
    if (!path.isEmpty() && treeContains(node))
        SaveResumeState(node, path);
}

// Sets the buttons for the current node: a table can be opened, a service's table can also send,
// and an object can be deleted. It runs on a change of selection, when the tree gains focus, after
// a deletion and before the context menu.
void TGlintorForm::ObjectTreeChange()
{
    QTreeWidgetItem *node = objectTree_->currentItem();
    if (!node) {
        delBtn_->setEnabled(false);
        return;
    }
    const TTableForm *table = TableOf(node);
    openTableBtn_->setEnabled(table != nullptr);
    sendTrsBtn_->setEnabled(table && table->IsService());
    delBtn_->setEnabled(ObjectOf(node) != nullptr);
}

// Run when focus moves to another control of the window. ObjectTreeChange enables the buttons
// again when the tree gets the focus back.
void TGlintorForm::ObjectTreeExit()
{
    delBtn_->setEnabled(false);
    openTableBtn_->setEnabled(false);
    sendTrsBtn_->setEnabled(false);
}

// Sets up the context menu for a node and returns whether there is a menu to show. False means no
// node, or one that is neither a table nor an object.
bool TGlintorForm::PrepareTreePopup(QTreeWidgetItem *node)
{
    ObjectTreeChange();
    if (!node)
        return false;
    const TTableForm *table = TableOf(node);
    const bool object = ObjectOf(node) != nullptr;
    if (!table && !object)
        return false;
    openTableMenuItem_->setEnabled(table != nullptr);
    sendMenuItem_->setEnabled(table && table->IsService());
    deleteMenuItem_->setEnabled(object);
    const bool state = !ResumeState(node).empty();
    copyStateMenuItem_->setEnabled(state);
    saveStateMenuItem_->setEnabled(state);
    statsMenuItem_->setEnabled(StreamOf(node) != nullptr);
    sentMenuItem_->setEnabled(ServiceOf(node) != nullptr);
    // Makes the node under the mouse the current one, so the toolbar and the menu refer to the
    // same node.
    objectTree_->setCurrentItem(node);
    popupNode_ = node;
    return true;
}

bool TGlintorForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == objectTree_->viewport() && event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        // A menu asked for by keyboard has no node under the mouse.
        QTreeWidgetItem *node =
            menuEvent->reason() == QContextMenuEvent::Mouse ? objectTree_->itemAt(menuEvent->pos()) : nullptr;
        if (PrepareTreePopup(node))
            objTreePopup_->exec(menuEvent->globalPos());
        // The event counts as handled even without a menu, so the tree does not process it any
        // further.
        return true;
    }
    if (watched == objectTree_ && event->type() == QEvent::FocusIn) {
        ObjectTreeChange();
    } else if (watched == objectTree_ && event->type() == QEvent::FocusOut) {
        // Only a move to another control of the window counts as leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Opening a menu and switching to another window take the focus as well; the buttons stay
        // as they are then.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            ObjectTreeExit();
    }
    return QMainWindow::eventFilter(watched, event);
}

// One tick of the timer. It steps the connection until it has done enough, deals with a failed
// first open, records the first success, steps the objects and updates the status bar. Exceptions
// end the tick with a message, and the timer runs on.
void TGlintorForm::doProcessConnection()
{
    if (!connection_) {
        // Also slows the timer down after a disconnect that came from the button.
        processTimer_->setInterval(kIdleInterval);
        showRates();
        return;
    }
    try {
        uint32_t result = MV_ERR_OK;
        TStepAction action = saNone;
        QElapsedTimer spent;
        spent.start();
        for (int step = 0;; ++step) {
            result = link_->Step(std::chrono::steady_clock::now(), std::chrono::system_clock::now(), action);
            // Called after every step, so an error from a callback ends the tick before more
            // records are taken.
            RethrowCallbackError();
            if (result != MV_ERR_OK)
                break;
            // If 50 steps without an action took 4 ms, the loop goes on until 20 ms have passed.
            // If the 50th step reports an action, it ends there.
            if (step + 1 >= kMaxConnectionSteps && (action != saNone || spent.elapsed() >= kRecordBudgetMs))
                break;
        }
        // Once the connection has worked, a failed reopen is a lost link that
        // the keeper tries again; only the first open is the user's to mend.
        if (action == saOpen && result != MV_ERR_OK && !link_->Worked()) {
            // Must come before the disconnect, which destroys the connection whose address is read
            // here.
            markHistory(kConnectionHistory, connection_->Url(), false);
            // Disconnects before the message box opens: the box runs an event loop, and a tick in
            // it then finds no connection and returns at once instead of failing again.
            disconnectNow();
            processTimer_->setInterval(kIdleInterval);
            QMessageBox::critical(this, QStringLiteral("Error"),
                                  QString::asprintf("Error (re)opening connection: %.8X (%d) %s\n\n%s", result,
                                                    static_cast<int>(result), mv_err_getstr(result),
                                                    ConnectionAdvice(result).c_str()));
            return;
        }
        processTimer_->setInterval(kConnectedInterval);
        // Marks the address as working once per connection, at the first tick that finds it
        // active.
        if (!connectionWorked_ && connection_->GetState() == MV_STATE_ACTIVE) {
            connectionWorked_ = true;
            markHistory(kConnectionHistory, connection_->Url(), true);
        }
        logLinkChange();
        // A timeout counts as a normal result, and objects are stepped while the link is down as
        // well. After another error with the link up they wait for a later tick.
        if (result == MV_ERR_OK || result == MV_ERR_TIMEOUT || link_->Down())
            stepObjects();
        showRates();
    } catch (const std::exception &error) {
        reportError(error);
    }
}

// Logs only when the link state differs from the one last logged, so an outage of many ticks gives
// one line when it starts and one when it ends.
void TGlintorForm::logLinkChange()
{
    if (link_->Down() == linkShownDown_)
        return;
    linkShownDown_ = link_->Down();
    const std::string text = link_->Text(std::chrono::steady_clock::now());
    if (linkShownDown_)
        AddErrorLog(QStringLiteral("Connection: %1").arg(QString::fromLocal8Bit(text)));
    else
        AddLog(QStringLiteral("Connection: the router link is back"));
}

void TGlintorForm::stepObjects()
{
    // Nodes are fetched afresh by position: a step may change the tree below
    // a node, never the top level.
    for (int i = 0; i < objectTree_->topLevelItemCount(); ++i) {
        tMorvaCustom *object = ObjectOf(objectTree_->topLevelItem(i));
        if (!object)
            continue;
        TStepAction action = saNone;
        object->Step(0, action);
        // An error from a callback leaves the loop, so the objects after this one wait for the
        // next tick.
        RethrowCallbackError();
        showStatus(objectTree_->topLevelItem(i));
    }
}

// Shows an object's phase and text on its node. Streams and services keep their status separately,
// so it is fetched from whichever the node holds.
void TGlintorForm::showStatus(QTreeWidgetItem *item)
{
    auto *node = dynamic_cast<TObjectNode *>(item);
    if (!node)
        return;
    const TObjectStatus *status = nullptr;
    if (const TGuiListener *stream = StreamOf(node))
        status = &stream->Status();
    else if (const TGuiPublisher *service = ServiceOf(node))
        status = &service->Status();
    if (!status)
        return;
    const TObjectPhase phase = status->Phase();
    std::string text = status->Text(TObjectStatus::Clock::now());
    // A stream that has a resume state shows it on a line of its own below the status.
    if (const std::string state = ResumeState(node); !state.empty())
        text += "\nresume state: " + state;
    // The status bar message and the history mark below depend on this result, so they do not
    // repeat on every tick for which the node returns false.
    if (!node->ShowStatus(phase, QString::fromLocal8Bit(text)))
        return;
    // The reason is said where the user looks, not only in the log.
    if (phase == TObjectPhase::Error || phase == TObjectPhase::Disconnected)
        statusBar()->showMessage(node->text(0) + QStringLiteral(": ") + QString::fromLocal8Bit(text), kErrorShownMs);
    // The strings that work are offered first next time.
    if (phase == TObjectPhase::Online || phase == TObjectPhase::Error)
        markHistory(StreamOf(node) ? kStreamHistory : kServiceHistory, node->text(0).toLocal8Bit().toStdString(),
                    phase == TObjectPhase::Online);
}

// Lists the nodes of visible tables. Tables are the direct children of the top-level objects, so
// two levels are enough.
std::vector<QTreeWidgetItem *> TGlintorForm::OpenTables() const
{
    std::vector<QTreeWidgetItem *> open;
    for (int i = 0; i < objectTree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *object = objectTree_->topLevelItem(i);
        for (int j = 0; j < object->childCount(); ++j)
            if (const TTableForm *table = TableOf(object->child(j)); table && table->isVisible())
                open.push_back(object->child(j));
    }
    return open;
}

void TGlintorForm::fillWindowMenu()
{
    windowMenu_->clear();
    const std::vector<QTreeWidgetItem *> open = OpenTables();
    if (open.empty())
        windowMenu_->addAction(QStringLiteral("(no table window open)"))->setEnabled(false);
    // The entries keep a node pointer that is used only after treeContains has found it in the
    // tree.
    for (QTreeWidgetItem *node : open) {
        QAction *item = windowMenu_->addAction(TableOf(node)->windowTitle());
        // The node is looked up again: a tick may have freed it meanwhile.
        connect(item, &QAction::triggered, this, [this, node] {
            if (treeContains(node))
                ExecuteCommand(TCommand::OpenTable, node);
        });
    }
}

// Builds the status bar text: the state of the link and, for a chosen stream, its status, record
// rate and the age of its last record. The rate lives in members between ticks, because it is
// measured over at least a second.
void TGlintorForm::showRates()
{
    QString text = link_ ? QStringLiteral("Connection: %1")
                                .arg(QString::fromLocal8Bit(link_->Text(std::chrono::steady_clock::now())))
                          : QStringLiteral("Not connected");
    // Climbs to the top level, so that a chosen table shows the figures of its stream.
    QTreeWidgetItem *item = objectTree_->currentItem();
    while (item && item->parent())
        item = item->parent();
    if (const TGuiListener *stream = item ? StreamOf(item) : nullptr) {
        const auto now = std::chrono::steady_clock::now();
        const TObjectStatus &status = stream->Status();
        // Another stream starts a new measurement: its present total becomes the base and the rate
        // reads 0 until a second has passed. The stored pointer is only compared here.
        if (rateObject_ != stream) {
            rateObject_ = stream;
            rateRecords_ = status.TotalRecords();
            rateAt_ = now;
            rate_ = 0;
        } else if (now - rateAt_ >= std::chrono::seconds(1)) {
            // 1500 more records after 1.25 seconds give 1200 a second. Dividing by the real time
            // passed keeps the rate right when a tick comes late.
            rate_ = static_cast<double>(status.TotalRecords() - rateRecords_) /
                    std::chrono::duration<double>(now - rateAt_).count();
            rateRecords_ = status.TotalRecords();
            rateAt_ = now;
        }
        // A default time point stands for "no record so far"; without this case the age would be
        // counted from the clock's epoch.
        const QString lag = status.LastRecord() == TObjectStatus::Clock::time_point{}
                                ? QStringLiteral("no record yet")
                                : QStringLiteral("last record %1 s ago")
                                      .arg(std::chrono::duration<double>(now - status.LastRecord()).count(), 0, 'f', 1);
        text += QStringLiteral("  |  %1: %2, %3 records/s, %4")
                    .arg(QString::fromLocal8Bit(ObjectName(stream->Url())),
                         QString::fromLocal8Bit(status.Text(now)), QString::number(rate_, 'f', 0), lag);
    }
    if (statusLbl_->text() != text)
        statusLbl_->setText(text);
}

// A history that cannot be written is only logged: the mark is made during a tick, and a message
// box there would interrupt the user for something minor. Other exceptions pass on to the caller.
void TGlintorForm::markHistory(const char *file, const std::string &entry, bool worked)
{
    try {
        MarkHistoryEntry(file, entry, worked);
    } catch (const HistoryWriteError &error) {
        AddLogFmt("History: %s", error.what());
    }
}

void TGlintorForm::ClearLogMenuItemClick()
{
    logList_->clear();
}

// Copies all rows, those hidden by the filter too, each ending in a carriage return and a line
// feed. An empty log leaves the clipboard alone.
void TGlintorForm::CopyLogMenuItemClick()
{
    QString text;
    for (int i = 0; i < logList_->count(); ++i)
        text += logList_->item(i)->text() + QStringLiteral("\r\n");
    if (!text.isEmpty())
        SetClipboardText(text);
}

void TGlintorForm::CopylineLogMenuItemClick()
{
    const QListWidgetItem *line = logList_->currentItem();
    // A row can be current without being selected, so both are asked for before the clipboard is
    // replaced.
    if (line && line->isSelected() && !line->text().isEmpty())
        SetClipboardText(line->text());
}

} // namespace glintor
