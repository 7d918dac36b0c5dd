// What a client holds after applying a listener's messages as the record
// list does: a record upserts its row by replID, a record whose replAct is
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

#include <nats/nats.h>

#include "repl_fixture.h"

namespace repl_test {

// replID -> revision of the live rows of one table.
using Rows = std::map<int64_t, int64_t>;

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

// The live records (replAct 0) of table `table` in `stream`, false when the
// stream could not be read.
bool streamRows(jsCtx *js, const std::string &stream, uint32_t table, Rows &rows);

} // namespace repl_test
