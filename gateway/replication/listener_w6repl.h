// A replication listener ("w6repl"): one replicated data stream of the
// router turned into library messages for the client's callback: records,
// transaction brackets, life-number changes, cleared deleted records, the
// online point, and at close a resume state text from which a later
// listener continues.
//
// Sources by concern: listener_w6repl.cpp (init, open, the plain
// operations, done), listener_w6repl_events.cpp (the stream's events),
// listener_w6repl_modes.cpp (switching to a snapshot source and back),
// listener_w6repl_filter.cpp (the filtered scheme), listener_w6repl_close.cpp
// (close and the close messages).
//
// Thread rule: no lock.  Everything runs on the thread that pumps the
// connection or calls the listener's operations; the event handler runs
// inside mv_conn_process.  A client callback must not destroy the listener.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "connection/process_watcher.h"
#include "connection/state_listener.h"
#include "core/morva_obj.h"
#include "morva.h"
#include "paced_count.h"
#include "replication/refused_tally.h"
#include "replication/table_lists.h"
#include "scheme/scheme.h"
#include "w6repl.h"

namespace morva {

class W6Connection;

class ListenerW6Repl : public mv_listener_t, public MorvaObj {
public:
    enum Mode : uint32_t { kModeOnline = 0, kModeSnapshot = 1 };

    ListenerW6Repl();
    // Handles and descriptors that done and close did not release go with
    // their owners (an object deleted after a failed init, or without
    // destroy).
    ~ListenerW6Repl() override;

    uint32_t init(mv_conn_t *conn, const char *url, mv_callback_t cb, void *user_data) override;
    uint32_t done() override;
    uint32_t open(const char *settings) override;
    uint32_t close() override;
    uint32_t getstate(uint32_t *state) override;
    uint32_t getscheme(const mv_scheme_desc_t **scheme) override;
    uint32_t getconn(mv_conn_t **conn) override;
    uint32_t getrefused(uint64_t *count, char *reason, uint32_t *size) override;

    // What the stream refused since the listener's open.
    RefusedTally refusedSoFar() const;

    Mode mode() const { return mode_; }
    uint32_t openFlags() const { return openFlags_; }
    const std::map<std::string, int64_t> &lastRevisions() const { return lastRevisions_; }
    // The next open without "replstate" and "rev." keys starts from the
    // beginning of the stream again.
    void forgetLastRevisions() { lastRevisions_.clear(); }

private:
    // Reaches the steps below that no public operation drives in every state
    // (a switch to the mode already held).
    friend struct ListenerW6ReplTestAccess;

    // Closes the listener when its connection reports itself closed.
    class StateListener : public IStateListener {
    public:
        uint32_t onStatusChange(uint32_t status, void *parameter) override;
    };

    // Logs refusals as they happen: the first with its reason, then the
    // count now and then while it grows.
    class RefusalWatch : public IProcessWatcher {
    public:
        explicit RefusalWatch(ListenerW6Repl &owner) : owner_(owner) {}
        void afterProcess() override;
        void reset() { pacing_.reset(); }

    private:
        ListenerW6Repl &owner_;
        common::PacedCount pacing_;
    };

    // Settings and open.
    uint32_t modeFlags(const std::string &mode);
    void gatherStartRevisions(const std::map<std::string, std::string> &settings);
    uint32_t makeUserScheme(uint32_t lifeNumber);
    uint32_t openDatastream(const std::string &resumeText, uint32_t flags);

    // Stream events.
    static uint32_t eventHandler(W6HRECORD record, uint32_t table, W6HMSG message, void *context);
    void onRecord(W6HRECORD record, uint32_t table);
    void onEvent(W6HMSG message);
    void onOnlineEvent(int32_t type, W6HMSG message);
    void onSnapshotEvent(int32_t type, W6HMSG message);
    void onSchemeSet();
    void requestStartRevisions();
    void onLifeNumber();
    uint32_t serverLifeNumber();
    void onClearDeleted(W6HMSG message);
    void onNotice(int32_t type, W6HMSG message);
    bool readNoticeCode(W6HMSG message, uint32_t &code);
    uint32_t deliver(const mv_msg_t *message);
    uint32_t deliverPlain(uint32_t type, const void *data = nullptr, size_t size = 0);
    // Delivers a plain message; a non-zero callback result is logged after
    // `what`.
    void tell(const char *what, uint32_t type, const void *data = nullptr, size_t size = 0);
    // Closes the listener and tells the client with MV_MSG_CLOSE and
    // `reason` (a library or platform code).
    void closeOnFailure(uint32_t reason);
    // close() with the reason of the close message; `told` says whether the
    // close messages went out.
    uint32_t closeWith(uint32_t reason, bool &told);
    // A step of the event handling that failed is logged and closes the
    // listener; each answers whether `code` was a failure, doing nothing
    // when it was not.
    bool platformStepFailed(const char *call, uint32_t code, const char *operation = "ReplCallback");
    bool stepFailed(const char *call, uint32_t code);

    // Mode switching.
    uint32_t switchMode(Mode mode);
    uint32_t takeResumeData(W6HDATASTREAM datastream, std::vector<uint8_t> &bytes, bool &present);

    // Filtered scheme and close.
    uint32_t sendFilteredScheme(W6HDATASTREAM datastream);
    uint32_t sendCloseMessages(uint32_t reason);
    // refusedSoFar().count without copying the reason.
    uint64_t refusedCount() const;
    // Keeps what `stream` refused before it is reopened or freed.
    void carryRefused(W6HDATASTREAM stream) { carriedRefused_.add(stream); }

    W6Connection *connection_ = nullptr;
    W6HCONN platform_ = nullptr;
    // Declared before the schemes they were opened with, so that the
    // schemes go first.
    OwnedDatastream datastream_;
    OwnedDatastream snapshotDatastream_;
    OwnedScheme userScheme_;
    OwnedScheme streamScheme_;
    OwnedDescriptor descriptor_;
    mv_callback_t callback_ = nullptr;
    void *callbackData_ = nullptr;
    uint32_t openFlags_ = 0;
    Mode mode_ = kModeOnline;
    std::string redirectAddress_;
    TableLists tables_;
    std::string streamName_;
    std::string schemeSetting_;
    std::string dbconnSetting_;
    std::string tablesSetting_;
    std::map<std::string, int64_t> startRevisions_;
    std::map<std::string, int64_t> lastRevisions_;
    StateListener stateListener_;
    bool listeningToState_ = false;
    RefusalWatch refusalWatch_{*this};
    RefusedTally carriedRefused_; // of datastreams reopened or freed since the open
    bool lifeTold_ = false; // MV_MSG_REPL_LIFENUM delivered since the open
};

} // namespace morva
