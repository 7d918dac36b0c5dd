// The view of one listener in the object tree: of a stream the user added,
// or of a service's reply listener.  Each open builds one table window per
// message of the listener's scheme below its node; records go to the table
// of their message; counts, captions and visible rows are brought up to date
// once per timer tick.  Its handlers run on the user-interface thread inside
// the library calls of the timer's steps or of its own destructor.
#pragma once

#include "objectstatus.h"
#include "glintortable/recordfeed.h"
#include "glintortable/tablelayout.h"
#include "gateobjects/morvalistener.h"
#include "session.h"
#include "streamstats/streamstats.h"
#include "sortedlist/fieldextractor.h"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace glintor {

class TGlintorForm;
class TBookPane;
class TStreamStatsForm;
class TTableForm;

class TGuiListener : public QObject, public tMorvaListener {
    Q_OBJECT
public:
    TGuiListener(tMorvaConnection *connection, TGlintorForm *form, QTreeWidget *tree, QTreeWidgetItem *node,
                 const std::string &openParams, const std::string &url);
    ~TGuiListener() override;

    void HandleMessage(const mv_msg_t &message) override;
    // Opens with `params`; after a lost link a replicated stream that was
    // online goes on after the last record it showed.
    uint32_t Open(const std::string &params) override;
    // Opens a closed listener only when the back-off after a failure has
    // run out, and notes failures in the status.
    uint32_t Step(uint32_t timeout, TStepAction &action) override;
    void AfterStep() override;

    // Rebuilds the table windows and description nodes from the scheme;
    // false without a node or a scheme.
    bool BuildTables();
    // Routes a record to the table of message `index`.
    void HandleRecord(size_t index, const uint8_t *data, NullFlags nulls, size_t size);

    // The table of message `index`, or null.
    TTableForm *Table(size_t index) const;
    QTreeWidgetItem *Node() const { return node_; }
    bool IsService() const;
    // Whether the listener starts with a snapshot (a replicated stream).
    bool HasSnapshot() const;
    const TObjectStatus &Status() const { return status_; }
    // The resume state text of the last close, empty before one.
    const std::string &ResumeState() const { return resumeState_; }

    // What the stream delivered since it opened, and the window showing it
    // (made on first use, brought up to date once per tick while shown).
    const TStreamStats &Stats() const { return stats_; }
    void ShowStatistics();
    TStreamStatsForm *StatisticsForm() const { return statsForm_.get(); }
    // Of an order-book stream: the book beside the order list; else null.
    TBookPane *BookPane() const;
    // Puts the statistics window's size and place and the book's instrument
    // into `session` under the stream's name.
    void KeepWindows(const std::string &name, TSession &session) const;

private:
    void buildTable(const mv_message_desc_t &message, bool isService);
    void handleOpen();
    void handleClose(const mv_msg_t &message);
    void handleLifeNumber(const mv_msg_t &message);
    void handleClearDeleted(const mv_msg_t &message);

    bool linkUp() const;
    // Marks the object cut off from the router, its tables with it.
    void markStale(const std::string &reason);
    // Every table says whether its rows are current, and if not why.
    void showStaleNotes();
    // The scheme's tables and fields in one text: the same after a reopen,
    // the tables (and their windows, sort, filter and scroll) stay.
    std::string schemeSignature();
    // Drops every row and the book, before a snapshot is loaded again.
    void clearRows();
    // The layouts of the scheme's tables, in order.
    std::vector<TTableLayout> layouts();
    void setupBook();
    void applyToBook(size_t index, const uint8_t *data, size_t size);
    void refreshBook();
    // Of a service's reply listener: the reply or time-out of a request
    // this tool posted, logged with the request it answers.
    void logReply(const mv_msg_data_t &reply);
    void resetStats();
    void countRecord(size_t index, const uint8_t *data, size_t size);
    void refreshStats();

    QPointer<TGlintorForm> form_;
    QTreeWidget *tree_;
    QTreeWidgetItem *node_;
    TRecordFeed feed_;
    TObjectStatus status_;
    std::string closeReason_;
    std::string resumeState_;
    // The resume state handed out since the last open once the stream was
    // online: exact at the last record shown, so a reopen may go on from it.
    std::string exactState_;
    bool wentOnline_ = false;
    // The open goes on from exactState_ (else it loads the snapshot).
    bool resuming_ = false;
    std::string schemeSignature_;
    std::optional<uint32_t> lifeNumber_;
    uint32_t closeCode_ = 0;
    TStreamStats stats_;
    // Per table: the field that stamps its records, when it has one.
    std::vector<std::optional<TFieldExtractor>> stampFields_;
    std::vector<std::string> tableNames_;
    std::unique_ptr<TStreamStatsForm> statsForm_;
    // Owned by the order list's window.
    QPointer<TBookPane> bookPane_;
};

} // namespace glintor
