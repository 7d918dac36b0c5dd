// Writes a datastream into the router: the stream, its scheme and records,
// transaction marks, cleared-deleted notices and life-number resets, in the
// layout the replication client reads (repl/stream_layout.h).
//
// One writer per thread; the NATS session it writes through may be shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nats/nats.h>

#include "repl/stream_layout.h"
#include "scheme/scheme_model.h"

namespace w6::feed {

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
    };

    // Every write goes through JetStream; the connection is taken for the
    // callers' symmetry with the session and not kept.
    DatastreamWriter(natsConnection *, jsCtx *js) : js_(js) {}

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
    // scheme) for record `replId`; `sequence` receives its stream sequence.
    uint32_t publishRecord(uint32_t table, int64_t replId, const std::vector<uint8_t> &message, Mark mark,
                           uint64_t *sequence = nullptr);
    // Publishes without waiting for the acknowledgement; completeAsync waits
    // for all of them.
    uint32_t publishRecordAsync(uint32_t table, int64_t replId, const std::vector<uint8_t> &message);
    uint32_t completeAsync(int64_t waitMs = 30000);
    // Removes the record messages below `sequence` (a log trimmed by age).
    uint32_t trimRecords(uint64_t sequence);
    // Removes the record's message (a cleared deleted record).
    uint32_t purgeRecord(uint32_t table, int64_t replId);
    uint32_t publishCleared(const std::vector<repl::ClearedEntry> &entries);

    const Scheme &scheme() const { return scheme_; }
    jsCtx *jetStream() const { return js_; }
    const std::string &name() const { return stream_; }

private:
    jsCtx *js_;
    Scheme scheme_;
    std::string stream_;
};

} // namespace w6::feed
