// Writes a datastream into the router: the stream, its scheme and records,
// transaction marks, cleared-deleted notices and life-number resets, in the
// layout the replication client reads (repl/stream_layout.h).
//
// One writer per thread; the NATS session it writes through may be shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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

    const Scheme &scheme() const { return scheme_; }
    jsCtx *jetStream() const { return js_; }
    const std::string &name() const { return stream_; }

private:
    uint32_t recordMessage(uint32_t table, int64_t replId, const std::vector<uint8_t> &message, Mark mark,
                           natsMsg *&msg) const;

    natsConnection *nc_;
    jsCtx *js_;
    std::unique_ptr<PublishWindow> window_;
    Scheme scheme_;
    std::string stream_;
    bool onePerSubject_ = true;
};

} // namespace w6::feed
