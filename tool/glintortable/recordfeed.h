// How a stream view routes one record into a table's record list: the first
// record of a transaction empties a CLEAR_ON_UPDATE table, and in an
// ORDERBOOK table a record that starts a new group (its first two key fields
// differ from the group's first record) first deletes the group's old rows.
// The transaction state spans all tables of one listener.
#pragma once

#include "datalist.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace glintor {

class TRecordFeed {
public:
    // Marks the next record as the first of a transaction.
    void BeginTransaction() { newTransaction_ = true; }
    // Called after every replicated record, whatever became of it.
    void EndRecord() { newTransaction_ = false; }
    // Whether the next record is the first of its transaction.
    bool NewTransaction() const { return newTransaction_; }

    // Empty when the record only purged its group; else the row it went to
    // as it now stands, null when the record deleted a row (see Put).
    std::optional<const uint8_t *> Route(TDataList &list, const uint8_t *data, size_t size, NullFlags nulls);

private:
    // Key fields that make an order book's group (instrument and side).
    static constexpr int32_t kGroupFields = 2;

    bool startsNewGroup(TDataList &list, const uint8_t *data, size_t size);

    // The record that started the current order-book group.
    std::vector<uint8_t> prevRecord_;
    bool newTransaction_ = false;
};

} // namespace glintor
