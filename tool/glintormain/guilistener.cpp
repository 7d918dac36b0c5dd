/*
 * Turns what one listener receives into tree nodes, table windows, a status and log lines. Step
 * decides whether to wait, to close, or to let the base class act; Open adds the resume state when
 * there is one. Messages then reach HandleMessage, which builds the tables on an open, hands each
 * record to the table of its index, and keeps the reason of a close for Step to judge. AfterStep
 * brings the windows up to date. exactState_, resuming_ and closeCode_ carry facts from one open
 * to the next, so the places that set and clear them belong together.
 */
#include "guilistener.h"

#include "glintorform.h"
#include "guipublisher.h"
#include "imagelists.h"
#include "objectnode.h"
#include "glintortable/tableform.h"
#include "glintorsendtrsform/valuechoices.h"
#include "params/paramstrings.h"
#include "resulttext.h"
#include "streamstats/streamstatsform.h"
#include "bookview/bookpane.h"

#include <QTreeWidget>

#include <cstring>

namespace glintor {
namespace {

// The index of a record that belongs to no table: it is still counted, but not handed to
// HandleRecord.
constexpr size_t kNoIndex = static_cast<size_t>(-1);

// A null pointer gives an empty text, so optional names and descriptions of the scheme can be
// passed as they are.
QString text(const char *s)
{
    return QString::fromLocal8Bit(s ? s : "");
}

// The parent node owns the child from here on; the returned pointer is for filling it in and dies
// with the node.
TObjectNode *addChild(QTreeWidgetItem *parent, const QString &caption, int image)
{
    auto *child = new TObjectNode(caption, image);
    parent->addChild(child);
    return child;
}

// Runs `finish` when the scope ends, also by an exception.
template <typename F>
class Finally {
public:
    explicit Finally(F f) : f_(std::move(f)) {}
    ~Finally() { f_(); }
    // A copy would run f_ a second time when its own scope ends.
    Finally(const Finally &) = delete;
    Finally &operator=(const Finally &) = delete;

private:
    F f_;
};

} // namespace

TGuiListener::TGuiListener(tMorvaConnection *connection, TGlintorForm *form, QTreeWidget *tree,
                           QTreeWidgetItem *node, const std::string &openParams, const std::string &url)
    : tMorvaListener(connection, url), form_(form), tree_(tree), node_(node)
{
    SetOpenParams(openParams);
}

TGuiListener::~TGuiListener()
{
    // Close while this object is whole: the close delivers messages to it.
    Close();
    FreeHandle();
}

bool TGuiListener::IsService() const
{
    return node_ && ServiceOf(node_) != nullptr;
}

// The table of message `index` is found by position: BuildTables adds one child per scheme
// message, in scheme order. Any other node put directly under node_ would shift records into the
// wrong table. Null when the node is missing, the index is past the end, or the child has no
// table.
TTableForm *TGuiListener::Table(size_t index) const
{
    if (!node_ || index >= static_cast<size_t>(node_->childCount()))
        return nullptr;
    return TableOf(node_->child(static_cast<int>(index)));
}

// The message type tells which larger struct the message really is, so each cast below is valid in
// its own case and no other.
void TGuiListener::HandleMessage(const mv_msg_t &message)
{
    switch (message.type) {
    case MV_MSG_OPEN:
        handleOpen();
        break;
    case MV_MSG_CLOSE:
        handleClose(message);
        break;
    case MV_MSG_REPL_ONLINE:
        status_.WentOnline();
        // From here the rows are complete, and a resume state that arrives later may be used to go
        // on from.
        wentOnline_ = true;
        showStaleNotes();
        break;
    case MV_MSG_TN_BEGIN:
        feed_.BeginTransaction();
        stats_.Transaction(TStreamStats::Clock::now());
        break;
    case MV_MSG_DATA: {
        const auto &data = reinterpret_cast<const mv_msg_data_t &>(message);
        countRecord(data.msg_index, static_cast<const uint8_t *>(data.data), data.data_size);
        if (data.msg_index != kNoIndex)
            HandleRecord(data.msg_index, static_cast<const uint8_t *>(data.data), {}, data.data_size);
        // Replies without a table index are logged too, so this stands outside the check above.
        logReply(data);
        break;
    }
    case MV_MSG_REPLDATA: {
        const auto &record = reinterpret_cast<const mv_msg_repldata_t &>(message);
        status_.Record(TObjectStatus::Clock::now(), std::chrono::system_clock::now());
        countRecord(record.msg_index, static_cast<const uint8_t *>(record.data), record.data_size);
        if (record.msg_index != kNoIndex) {
            // Without a flag array the record gets empty NullFlags, and num_nulls is not looked
            // at.
            const NullFlags nulls = record.nulls ? NullFlags(record.nulls, record.num_nulls) : NullFlags();
            HandleRecord(record.msg_index, static_cast<const uint8_t *>(record.data), nulls, record.data_size);
        }
        feed_.EndRecord();
        break;
    }
    case MV_MSG_MQ_TIMEOUT:
        LogVia(form_, "Listener: %s; reply: TIMEOUT", Url().c_str());
        logReply(reinterpret_cast<const mv_msg_data_t &>(message));
        break;
    case MV_MSG_REPL_LIFENUM:
        handleLifeNumber(message);
        break;
    case MV_MSG_REPL_CLEARDELETED:
        handleClearDeleted(message);
        break;
    case MV_MSG_REPL_STATE: {
        const auto *state = static_cast<const char *>(message.data);
        // The text ends at its zero, or at the end of the data at the latest.
        const std::string text = state ? std::string(state, strnlen(state, message.data_size)) : std::string();
        // Two copies with different uses: resumeState_ takes every state that arrives, while
        // exactState_, which Open resumes from, takes it only once the stream went online. A
        // stream closed halfway through its snapshot therefore leaves exactState_ empty and loads
        // the snapshot again.
        resumeState_ = text;
        if (wentOnline_)
            exactState_ = text;
        LogVia(form_, "Listener: %s; replstate=%s", Url().c_str(), text.c_str());
        break;
    }
    default:
        break;
    }
}

void TGuiListener::handleOpen()
{
    status_.Opened(HasSnapshot());
    // A protocol without a snapshot has nothing to catch up with and counts as online at once.
    wentOnline_ = !HasSnapshot();
    exactState_.clear();
    // Forgets the last close, so that Step does not take an old link loss for the reason of the
    // next one.
    closeCode_ = MV_ERR_OK;
    // The first open has no stored signature and goes on to BuildTables, as does one whose scheme
    // changed; that replaces the windows.
    if (!schemeSignature_.empty() && schemeSignature() == schemeSignature_) {
        // Back after a lost link with the same scheme: the windows stay.  A
        // snapshot that loads again replaces every row, so rows the router
        // deleted or cleared meanwhile go; a resume brings exactly what
        // changed.  A service's tables keep what was sent and replied.
        if (!resuming_ && HasSnapshot())
            clearRows();
        LogVia(form_, "Listener: %s opened again; %s", Url().c_str(),
            resuming_ ? "going on after the last record shown" : HasSnapshot() ? "loading its snapshot again" : "same scheme");
        showStaleNotes();
        return;
    }
    if (BuildTables()) {
        LogVia(form_, "Listener: %s opened; getting scheme: OK", Url().c_str());
    } else {
        status_.Failed("no scheme: the router knows no such stream or service", TObjectStatus::Clock::now());
        LogVia(form_, "Listener: %s opened; getting scheme: FAILED (the router gave no scheme: check the name)",
            Url().c_str());
    }
}

// Opens with the caller's parameters or, when an exact state is at hand and the protocol is
// w6repl, with that state in place of any start position. With state S,
// "a=1;rev.t=5;replstate=old" becomes "a=1;replstate=S".
uint32_t TGuiListener::Open(const std::string &params)
{
    resuming_ = !exactState_.empty() && GetProtocol() == "w6repl";
    std::string effective = params;
    if (resuming_) {
        // The state says where to go on; start revisions of the user's own
        // would contradict it.
        effective.clear();
        for (const std::string &item : SplitParams(params, ';'))
            if (!item.empty() && !item.starts_with("replstate=") && !item.starts_with("rev."))
                effective += item + ";";
        effective += "replstate=" + exactState_;
    }
    // A state is good for one try: should the open fail, the next one loads
    // the snapshot, which is exact whatever happened meanwhile.
    exactState_.clear();
    const uint32_t result = tMorvaListener::Open(effective);
    // The parameters on record stay the caller's, without the state added here; otherwise a spent
    // state would come back at the next open.
    SetOpenParams(params);
    if (result != MV_ERR_OK)
        resuming_ = false;
    return result;
}

// Runs inside the base class's Step or Close. A close with an error only records the code and the
// text; Step reads them afterwards and decides between a retry delay and waiting for the link. A
// close without one settles the status here.
void TGuiListener::handleClose(const mv_msg_t &message)
{
    // A missing or short payload leaves the reason at 0. The bytes are copied because the data
    // need not be aligned for a uint32_t.
    uint32_t reason = 0;
    if (message.data && message.data_size >= sizeof reason)
        std::memcpy(&reason, message.data, sizeof reason);
    if (reason != MV_ERR_OK) {
        closeCode_ = reason;
        closeReason_ = "closed by the router: " + ResultText(reason);
        LogVia(form_, "Listener: %s closed: %s.", Url().c_str(), ResultText(reason).c_str());
        if (IsLinkLoss(reason))
            markStale(ResultText(reason));
        return;
    }
    status_.Closed();
    LogVia(form_, "Listener: %s closed.", Url().c_str());
}

bool TGuiListener::linkUp() const
{
    return Connection() && Connection()->GetState() == MV_STATE_ACTIVE;
}

void TGuiListener::markStale(const std::string &reason)
{
    // Read before the status changes, so that the loss is logged once although both Step and
    // handleClose may report it.
    const bool already = status_.Phase() == TObjectPhase::Disconnected;
    status_.Disconnected(reason, std::chrono::system_clock::now());
    if (!already)
        LogVia(form_, "Listener: %s disconnected %s", Url().c_str(), status_.StaleText().c_str());
    showStaleNotes();
}

void TGuiListener::showStaleNotes()
{
    // Stays empty when the rows are current, and passing the empty note on is what takes an
    // earlier one off the windows.
    QString note;
    if (status_.Phase() == TObjectPhase::Disconnected)
        note = QString::fromLocal8Bit("Disconnected " + status_.StaleText());
    else if (status_.Stale())
        note = QString::fromLocal8Bit("Stale " + status_.StaleText() + "; catching up");
    for (int i = 0; node_ && i < node_->childCount(); ++i)
        if (TTableForm *table = TableOf(node_->child(i)))
            table->SetStaleNote(note);
}

// Puts the scheme into one text that can be compared, for example "orders{id:i8@0;qty:i4@8;}".
// Offsets are part of it because a table reads its records by layout: the same names at other
// offsets need new tables. No scheme gives an empty text, which handleOpen does not accept as a
// match.
std::string TGuiListener::schemeSignature()
{
    std::string signature;
    const mv_scheme_desc_t *scheme = GetScheme();
    for (const mv_message_desc_t *message = scheme ? scheme->messages : nullptr; message; message = message->next) {
        signature += std::string(message->name ? message->name : "") + "{";
        for (const mv_field_desc_t *field = message->fields; field; field = field->next)
            signature += std::string(field->name ? field->name : "") + ":" + (field->type ? field->type : "") + "@" +
                         std::to_string(field->offset) + ";";
        signature += "}";
    }
    return signature;
}

// Empties the book along with the tables, since both are filled from the same records. The windows
// and their nodes stay.
void TGuiListener::clearRows()
{
    if (bookPane_)
        bookPane_->Book().Reset();
    for (int i = 0; node_ && i < node_->childCount(); ++i)
        if (TTableForm *table = TableOf(node_->child(i)))
            table->ClearRows();
}

// Decides more than its name says: these protocols pass through a snapshot phase after an open and
// are closed and reopened after a link loss, while the others count as online at once and simply
// go on.
bool TGuiListener::HasSnapshot() const
{
    const std::string protocol = GetProtocol();
    return protocol == "w6repl" || protocol == "w6ordbook";
}

// Does at most one thing per call and reports it in `action`; saNone with MV_ERR_OK means that it
// is waiting. The checks run from the link to the retry delay to the base class, so a lost link
// uses up no open attempt and is not counted as a failure.
uint32_t TGuiListener::Step(uint32_t timeout, TStepAction &action)
{
    const auto now = TObjectStatus::Clock::now();
    const int state = GetState();
    if (!linkUp()) {
        // Nothing opens without a link.  What is open hears of the loss from
        // the library; until it does it is marked here, so no window shows
        // old rows as current.
        if (status_.Phase() == TObjectPhase::Online || status_.Phase() == TObjectPhase::Snapshot)
            markStale("no link to the router");
        // A listener that is not closed yet falls through to the base class, which lets the
        // library deliver the close.
        if (state == MV_STATE_CLOSED) {
            action = saNone;
            return MV_ERR_OK;
        }
    }
    if (status_.Phase() == TObjectPhase::Disconnected && state == MV_STATE_ACTIVE && linkUp()) {
        // The link is back and the listener outlived its loss.  A reply
        // listener simply goes on; a stream may have missed records, so it
        // closes and goes on from its last record at the next step.
        if (!HasSnapshot()) {
            status_.WentOnline();
        } else {
            // Returns before the failure branches below, so this deliberate close brings no retry
            // delay. A replstate message delivered during Close fills exactState_, and the next
            // step's Open goes on from it.
            action = saClose;
            Close();
            return MV_ERR_OK;
        }
    }
    // After a failure the status holds back further opens until its delay has passed.
    if (state == MV_STATE_CLOSED && !status_.MayOpen(now)) {
        action = saNone;
        return MV_ERR_OK;
    }
    if (state == MV_STATE_CLOSED)
        status_.Opening();
    const uint32_t result = tMorvaListener::Step(timeout, action);
    if (action == saOpen && result != MV_ERR_OK) {
        status_.Failed("open failed: " + ResultText(result) + "; " + ObjectAdvice(result), now);
        LogVia(form_, "Listener: %s open failed: %s; %s (next try in %lld s).", Url().c_str(), ResultText(result).c_str(),
            ObjectAdvice(result).c_str(), static_cast<long long>(status_.RetryDelay().count() / 1000));
    } else if (action == saClose && IsLinkLoss(closeCode_)) {
        LogVia(form_, "Listener: %s opens again once the router link is back.", Url().c_str());
    } else if (action == saClose) {
        status_.Failed(closeReason_.empty() ? std::string("the stream reported an error") : closeReason_, now);
        LogVia(form_, "Listener: %s ended in error; next try in %lld s.", Url().c_str(),
            static_cast<long long>(status_.RetryDelay().count() / 1000));
    }
    // The reason belongs to one close; kept longer, it would be shown for a later failure that
    // gave none.
    if (action == saOpen || action == saClose)
        closeReason_.clear();
    return result;
}

void TGuiListener::handleLifeNumber(const mv_msg_t &message)
{
    uint32_t lifeNumber = 0;
    if (message.data && message.data_size >= sizeof lifeNumber)
        std::memcpy(&lifeNumber, message.data, sizeof lifeNumber);
    // Logged each time, even when the number is unchanged and the rows stay.
    LogVia(form_, "Listener: %s LifeNumber changed to: %d", Url().c_str(), static_cast<int>(lifeNumber));
    // The same life again (a reopen that goes on where it was) keeps the
    // rows; a new one makes every old row meaningless.
    if (lifeNumber_ == lifeNumber)
        return;
    lifeNumber_ = lifeNumber;
    clearRows();
}

void TGuiListener::handleClearDeleted(const mv_msg_t &message)
{
    uint32_t index = 0;
    int64_t revision = 0;
    // The payload is a 4-byte table index at offset 0 and an 8-byte revision at offset 8, 16 bytes
    // in all; bytes 4 to 7 are not read. Anything shorter is ignored.
    if (!message.data || message.data_size < 16)
        return;
    std::memcpy(&index, message.data, sizeof index);
    std::memcpy(&revision, static_cast<const uint8_t *>(message.data) + 8, sizeof revision);
    if (index == UINT32_MAX)
        return;
    TTableForm *table = Table(index);
    if (!table)
        return;
    const size_t deleted = table->ClearDeleted(revision);
    if (deleted == 0)
        return;
    LogVia(form_, "Listener: %s ClearDeleted: %s rev: %lld; deleted %d records", Url().c_str(), table->TableName().c_str(),
        static_cast<long long>(revision), static_cast<int>(deleted));
}

// Replaces everything under the node with tables made from the current scheme. False means that
// there is no node, tree or scheme; in the last case the old tables are gone already.
bool TGuiListener::BuildTables()
{
    if (!node_ || !tree_)
        return false;
    // However the build ends, show what was built and refresh the buttons.
    Finally finish([this] {
        node_->setExpanded(true);
        if (form_)
            form_->ObjectTreeChange();
    });
    // The nodes own their tables, so the old windows go here, and pointers to them must not be
    // kept across a rebuild.
    DeleteChildren(node_);
    const mv_scheme_desc_t *scheme = GetScheme();
    if (!scheme)
        return false;
    const bool isService = IsService();
    for (const mv_message_desc_t *message = scheme->messages; message; message = message->next)
        buildTable(*message, isService);
    resetStats();
    setupBook();
    // Kept for handleOpen, which compares the next open's scheme with it to decide whether these
    // tables can stay.
    schemeSignature_ = schemeSignature();
    return true;
}

// Builds one table window and the branch that describes it: fields, message id, hints and indexes.
// All of that hangs under tableNode rather than node_, which keeps the positions that Table relies
// on.
void TGuiListener::buildTable(const mv_message_desc_t &message, bool isService)
{
    auto table = std::make_unique<TTableForm>();
    // Stays valid after the move below, which hands over the pointer and leaves the table where it
    // is.
    TTableForm &t = *table;
    TObjectNode *tableNode = addChild(node_, text(message.name), tiStreamTable);
    t.Configure(LayoutOf(message));
    t.Place({form_, this, tableNode, isService, ObjectName(node_->text(0).toLocal8Bit().toStdString())});
    tableNode->SetTable(std::move(table));
    // Comes after the layout, place and node are set, because it may show the window at once.
    if (form_)
        form_->ApplySession(t);

    for (const mv_field_desc_t *field = message.fields; field; field = field->next)
        addChild(tableNode,
                 QStringLiteral("%1 [%2] %3").arg(text(field->name), text(field->type), text(field->desc)),
                 tiField);
    if (message.id != 0)
        addChild(tableNode, QStringLiteral("MSGID=%1").arg(message.id), tiMsgId);

    // An index into kServiceImages: 0 for a plain table, 1 for a request, 2 for a reply. When
    // hints name both, request wins.
    int kind = 0;
    if (message.hints) {
        const std::vector<std::string> items = SplitParams(message.hints, ';');
        if (!ParamValue(items, "request").empty())
            kind = 1;
        else if (!ParamValue(items, "reply").empty())
            kind = 2;
        TObjectNode *hints = addChild(tableNode, QStringLiteral("HINTS"), tiHints);
        for (const std::string &item : items) {
            // Only the first '=' splits: "k=x=1" gives a node "k" with the pieces of "x=1" below
            // it, "k=" gives "k" alone, and a hint without '=' becomes a single node.
            const size_t eq = item.find('=');
            if (eq == std::string::npos) {
                addChild(hints, QString::fromLocal8Bit(item), tiHints);
                continue;
            }
            TObjectNode *name = addChild(hints, QString::fromLocal8Bit(item.substr(0, eq)), tiHints);
            const std::string value = item.substr(eq + 1);
            if (value.empty())
                continue;
            for (const std::string &piece : HintValues(value))
                addChild(name, QString::fromLocal8Bit(piece), tiHints);
        }
    }
    static constexpr int kServiceImages[] = {tiServiceTable, tiRequestTable, tiReplyTable};
    // Set last because the hints decide it; a stream's table keeps the stream image whatever its
    // hints say.
    tableNode->SetImage(isService ? kServiceImages[kind] : tiStreamTable);

    if (message.indices) {
        TObjectNode *indexes = addChild(tableNode, QStringLiteral("INDEXES"), tiIndexes);
        for (const mv_index_desc_t *index = message.indices; index; index = index->next) {
            TObjectNode *indexNode = addChild(indexes, text(index->name), tiIndexes);
            for (const mv_indexfield_desc_t *f = index->fields; f; f = f->next)
                if (f->field)
                    addChild(indexNode, text(f->field->name), f->sort == 1 ? tiDescending : tiAscending);
        }
    }
}

// Gives a record to its table and to the book. The book gets it even when no table has that index.
void TGuiListener::HandleRecord(size_t index, const uint8_t *data, NullFlags nulls, size_t size)
{
    if (!data || index == kNoIndex)
        return;
    if (TTableForm *table = Table(index))
        table->TakeRecord(feed_, data, size, nulls);
    applyToBook(index, data, size);
}

// Brings the display up to date after a step. HandleRecord asks for no refresh itself, so a step
// that brings many records costs one Refresh per table here. The stale notes are set again each
// time, so they follow status changes that came without a message.
void TGuiListener::AfterStep()
{
    showStaleNotes();
    refreshStats();
    refreshBook();
    if (!node_)
        return;
    for (int i = 0; i < node_->childCount(); ++i)
        if (TTableForm *table = TableOf(node_->child(i)))
            table->Refresh();
}

} // namespace glintor
