// Clearing of deleted records: a table's deletions (records whose replAct is
// not 0) leave the stream, and the readers are told with a revision R that
// means "every record of the table with a revision below R is gone".  A
// reader applies it by dropping every row of the table whose revision is
// below R, so before the notice every live record below R is written again
// (it gets a revision above R); after the notice the deletions below R are
// purged.  The purge comes last: a reader that passes a purged deletion
// without seeing it still has the notice ahead of it.
//
// One step handles the oldest records of the table only (a bounded number
// of live ones are written again), so that a large table costs a bounded
// amount per clearing; later steps go on from there, and read from the
// previous step's revision on, below which the table holds nothing.
//
// A step runs in slices (advance()), each a bounded piece of work without
// a wait for the router, so that the writer's other records keep flowing
// in between: every write of the step is queued behind them.  The writer
// notes the table's writes, so that a record written again after the
// version the step read is not written back with that version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feed/datastream_writer.h"
#include "feed/message_remover.h"

namespace w6::feed {

struct ClearingStep {
    bool cleared = false; // a notice was published
    int64_t revision = 0; // its revision: every record of the table below it is gone
};

class TableClearing {
public:
    TableClearing(DatastreamWriter &writer, uint32_t table) : writer_(writer), table_(table) {}
    ~TableClearing();
    TableClearing(const TableClearing &) = delete;
    TableClearing &operator=(const TableClearing &) = delete;

    // Begins a step.  Without deletions among the oldest records it does
    // nothing unless `advance` is set (the caller knows of deletions
    // further on).
    void start(bool advance);
    bool running() const { return phase_ != Phase::Idle; }
    // One slice of the running step.  An error ends the step; a later one
    // starts again from the same place.
    uint32_t advance();
    // Runs the step to its end, waiting for the router as long as `waitMs`.
    uint32_t finish(int64_t waitMs = 30000);
    // What the last finished step did.
    const ClearingStep &result() const { return result_; }

private:
    struct Stored {
        int64_t replId = 0;
        uint64_t sequence = 0;
        bool deleted = false;
        std::vector<uint8_t> message;
    };
    enum class Phase { Idle, Settling, Reading, Rewriting, Announcing, Purging };

    uint32_t settle();
    uint32_t read();
    uint32_t rewrite();
    uint32_t announce();
    uint32_t purge();
    uint32_t openReader();
    void closeReader();
    // Takes one message the reader delivered; `done` when the read ends.
    uint32_t take(natsMsg *msg, bool &done);
    void keep(Stored stored, bool atEnd, bool &done);
    uint32_t endRead();
    // Ends the step; the reader stays for the next one unless it lost its
    // place.
    void stop(bool keepReader);

    DatastreamWriter &writer_;
    uint32_t table_;
    Phase phase_ = Phase::Idle;
    bool advanceAnyway_ = false;
    bool noting_ = false;
    uint64_t from_ = 1;        // nothing of the table is below it
    uint64_t settleAt_ = 0;    // what was queued before the step, to land before the read
    uint64_t notice_ = 0;      // the notice's sequence
    natsSubscription *reader_ = nullptr;
    std::string recordPrefix_; // "w6.N.r.<table>."
    bool caughtUp_ = false;    // the reader has delivered all the stream had
    std::optional<Stored> carried_; // read by the last step, the first of the next
    std::vector<Stored> oldest_;
    size_t live_ = 0;
    uint64_t end_ = 0;         // from here on nothing was taken
    size_t next_ = 0;          // the next record to write again
    MessageRemover remover_;
    ClearingStep result_;
};

// One whole clearing step for `table` of the writer's stream, from the
// table's start.  Records must not be written meanwhile by anyone else.
uint32_t clearDeletedStep(DatastreamWriter &writer, uint32_t table, bool advance, ClearingStep &step);

} // namespace w6::feed
