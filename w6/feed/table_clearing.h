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
// amount per clearing; later steps go on from there.
#pragma once

#include <cstdint>

#include "feed/datastream_writer.h"

namespace w6::feed {

struct ClearingStep {
    bool cleared = false; // a notice was published
    int64_t revision = 0; // its revision: every record of the table below it is gone
};

// One clearing step for `table` of the writer's stream.  Without deletions
// among the oldest records nothing is done unless `advance` is set (the
// caller knows of deletions further on).  Records must not be written
// meanwhile by anyone else.
uint32_t clearDeletedStep(DatastreamWriter &writer, uint32_t table, bool advance, ClearingStep &step);

} // namespace w6::feed
