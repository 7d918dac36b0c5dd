// Writes a datastream into the router: the stream, its scheme and records,
// transaction marks, cleared-deleted notices and life-number resets, in the
// layout the replication client reads (repl/stream_layout.h).
//
// One writer per thread; the NATS session it writes through may be shared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nats/nats.h>

#include "feed/publish_window.h"
#include "repl/stream_layout.h"
#include "scheme/scheme_model.h"

namespace w6::feed {

// The replica count a stream is to have: `wanted`, or when that is 0 the
// count the stream has (1 for a stream that does not exist yet).
int replicasToKeep(jsCtx *js, const std::string &stream, int wanted);

class DatastreamWriter {
public:
    enum class Mark { None, Begin, Commit, BeginCommit };

    struct Options {
        std::string snapshotSource;  // written into the description
        int64_t maxMessages = -1;    // -1: unlimited
        bool onePerSubject = true;   // keep only the current version of each record
        bool memoryStorage = false;
        std::string mirrorOf;        // a mirror of that stream (same subjects and sequences)
        std::string streamName;      // the stream's name when it is not the scheme's (a mirror)
        int replicas = 0;            // copies on the cluster's nodes; 0: an existing stream keeps
                                     // its count, a new one gets 1
    };

    // Every write goes through JetStream: `js` for the waiting writes, a
    // context of the writer's own on `nc` for the queued records.
    DatastreamWriter(natsConnection *nc, jsCtx *js) : nc_(nc), js_(js) {}

    // Creates the stream (or adopts an existing one) and writes the scheme.
    // Codes are platform codes; W6ERR_INTERNAL carries the server's refusal.
    uint32_t create(const Scheme &scheme, const Options &options);
    uint32_t create(const Scheme &scheme) { return create(scheme, Options{}); }
    // Writes the scheme again (a new shape or life number).
    uint32_t writeScheme(const Scheme &scheme);
    // Purges everything and starts a new life: the scheme with `lifeNumber`.
    uint32_t reset(uint32_t lifeNumber);
    // Drops the stream.
    uint32_t remove();

    // Publishes one record message of table `table` (its index in the
    // scheme) for record `replId` after every queued one and waits until it
    // is in; `sequence` receives its stream sequence.  This and every other
    // write below lands after the records queued before it.
    uint32_t publishRecord(uint32_t table, int64_t replId, const std::vector<uint8_t> &message, Mark mark,
                           uint64_t *sequence = nullptr);
    // Queues a record: it is published at once without waiting for its
    // acknowledgement, and lands in the stream in queue order, exactly once,
    // however often it has to be sent again (see PublishWindow).
    // `sequence` receives the stream sequence it gets.  Waits at most
    // `waitMs` while the window is full; W6ERR_MQ_TIMEOUT then, but the
    // record stays queued.
    uint32_t queueRecord(uint32_t table, int64_t replId, const std::vector<uint8_t> &message, Mark mark,
                         uint64_t *sequence = nullptr, int64_t waitMs = 30000);
    // Waits until every queued record is in the stream.
    uint32_t flush(int64_t waitMs = 30000);
    // Publishes without waiting for the acknowledgement and without the
    // queue's guarantees (a bulk load); completeAsync waits for all of them.
    uint32_t publishRecordAsync(uint32_t table, int64_t replId, const std::vector<uint8_t> &message);
    uint32_t completeAsync(int64_t waitMs = 30000);
    // Removes the record messages below `sequence` (a log trimmed by age).
    uint32_t trimRecords(uint64_t sequence);
    // Removes the record's message (a cleared deleted record).
    uint32_t purgeRecord(uint32_t table, int64_t replId);
    // Removes the message at `sequence`, the quickest removal when the
    // caller knows it (a record's revision); W6ERR_OK when it is gone
    // already.
    uint32_t removeMessage(uint64_t sequence);
    uint32_t publishCleared(const std::vector<repl::ClearedEntry> &entries);
    // Queues a cleared-deleted notice after the queued records, as
    // queueRecord queues a record.
    uint32_t queueCleared(const std::vector<repl::ClearedEntry> &entries, uint64_t *sequence = nullptr,
                          int64_t waitMs = 30000);

    // The last sequence handed to the stream, and how far the stream holds
    // everything handed to it; both 0 before anything was queued.
    uint64_t announced() const { return window_ != nullptr ? window_->announced() : 0; }
    uint64_t landedThrough() const { return window_ != nullptr ? window_->landedThrough() : 0; }
    // How many records can be queued now without a wait for room.
    int64_t room() const { return window_ != nullptr ? window_->room() : PublishWindow::kDefaultWindow; }

    // From now on the writer notes the sequence of the last write of each
    // record of `table` (a clearing that runs between other writes tells
    // by it which of the records it read have been written again since).
    void noteWrites(uint32_t table);
    void stopNoting();
    // The sequence of the last noted write of the record; 0: none.
    uint64_t lastNoted(int64_t replId) const;
    // Forgets the notes of writes below `sequence`.
    void forgetNotedBelow(uint64_t sequence);

    const Scheme &scheme() const { return scheme_; }
    jsCtx *jetStream() const { return js_; }
    const std::string &name() const { return stream_; }
    natsConnection *connection() const { return nc_; }
    // Whether the stream keeps only the current version of each record.
    bool onePerSubject() const { return onePerSubject_; }

private:
    uint32_t recordMessage(uint32_t table, int64_t replId, const std::vector<uint8_t> &message, Mark mark,
                           natsMsg *&msg) const;
    uint32_t queueMessage(natsMsg *msg, uint64_t &sequence, int64_t waitMs);
    void note(uint32_t table, int64_t replId, uint64_t sequence);

    natsConnection *nc_;
    jsCtx *js_;
    std::unique_ptr<PublishWindow> window_;
    Scheme scheme_;
    std::string stream_;
    bool onePerSubject_ = true;
    std::optional<uint32_t> notedTable_;
    std::unordered_map<int64_t, uint64_t> noted_; // replId -> sequence of its last write
};

} // namespace w6::feed
