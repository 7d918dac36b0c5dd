// What a client holds after applying a listener's messages as the record
// list does: a record upserts its row (every byte of it) by replID, a record whose replAct is
// not 0 removes it, MV_MSG_REPL_CLEARDELETED drops the table's rows with a
// revision below its revision, MV_MSG_REPL_LIFENUM empties every table.
// It also counts records that did not come after the one before in stream
// order (repeated or out of order).
//
// And the other side: the live records of a table as the stream holds
// them, read directly with libnats.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nats/nats.h>

#include "repl_fixture.h"

namespace repl_test {

// One live row: its revision and its bytes, the record's data followed by
// its indicator bytes (none when the record came without them).
struct Row {
    int64_t revision = 0;
    std::vector<uint8_t> bytes;

    bool operator==(const Row &) const = default;
};

// replID -> the live row of one table.
using Rows = std::map<int64_t, Row>;

// The first rows where a client and its stream differ, in words (empty when
// they are equal): a row missing on one side, or held at another revision,
// or with other bytes (and the first byte that differs).
std::string rowsDifference(const Rows &held, const Rows &wanted, size_t limit = 3);

class ClientTables {
public:
    void apply(const Received &message);
    void applyAll(const Inbox &inbox, size_t from = 0);
    const Rows &table(size_t index) { return tables_[index]; }
    // The revision of the last record applied (0: none yet).
    int64_t lastRevision() const { return last_; }
    size_t disorder() const { return disorder_; }

private:
    std::map<size_t, Rows> tables_;
    int64_t last_ = 0;
    size_t disorder_ = 0;
};

// The live records (replAct 0) of table `table` in `stream` as a client gets
// them (the revision, stream sequence, in place of replRev), false when the
// stream could not be read.  `deleted`, when given, receives the deletions
// (replAct not 0) the stream still holds.
bool streamRows(jsCtx *js, const std::string &stream, uint32_t table, Rows &rows, Rows *deleted = nullptr);

} // namespace repl_test
