// How a datastream lies in a JetStream stream.  The feed writes this layout
// and the replication client reads it.
//
// Stream N takes the subjects "w6.N.>" and keeps one message per subject, so
// it always holds the current version of every record and replaying it is a
// snapshot:
//   w6.N.scheme            the stream scheme as ini text (with lifenum=)
//   w6.N.r.<table>.<id>    a record of the table at that index of the stream
//                          scheme: the record's data, then optionally one
//                          indicator byte per field
//   w6.N.cleared           deleted records cleared: u4 count, then count x
//                          (u4 table, i8 revision), packed little-endian
// A record may carry the header "W6-Tn" ("B" begins a transaction before
// it, "C" commits after it, "BC" both).  A mirror of N keeps these subjects
// (and the sequences), so the prefix comes from the origin stream's name.
// A stream whose description holds "snapshot=<S>" names S as the snapshot
// source to catch up from when it no longer holds a client's position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scheme/scheme_model.h"

namespace w6::repl {

inline constexpr const char *kTransactionHeader = "W6-Tn";

std::string streamPrefix(std::string_view origin);      // "w6.N"
std::string schemeSubject(std::string_view origin);     // "w6.N.scheme"
std::string clearedSubject(std::string_view origin);    // "w6.N.cleared"
std::string recordSubject(std::string_view origin, uint32_t table, int64_t replId);

// What a subject of the stream is.
struct SubjectKind {
    enum Kind { Other, Scheme, Record, Cleared } kind = Other;
    uint32_t table = 0; // Record: the table index in the stream scheme
};
SubjectKind classifySubject(std::string_view subject);

// The stream sequence and the number of messages still pending after this
// one, from the acknowledgement subject of a consumer message.
bool parseAckSubject(std::string_view reply, uint64_t &sequence, uint64_t &pending);
// The same with the consumer's own count of the messages it delivered,
// which has no gaps: a jump in it is a message lost on the way.
bool parseAckSubject(std::string_view reply, uint64_t &sequence, uint64_t &pending, uint64_t &delivered);

// The snapshot source named in a stream description, or empty.
std::string snapshotSourceOf(std::string_view description);

// A stream name is one subject token of letters, digits, '_' and '-'.
bool validStreamName(std::string_view name);

// A replicated table starts with replID, replRev and replAct, i8 each.
bool isReplicatedTable(const SchemeTable &table);
// Same field names and types in the same order.
bool sameRecordShape(const SchemeTable &a, const SchemeTable &b);

struct ClearedEntry {
    uint32_t table = 0;
    int64_t revision = 0;
};
std::vector<uint8_t> encodeCleared(const std::vector<ClearedEntry> &entries);
// False unless the bytes hold a count of at least one and exactly that many entries.
bool decodeCleared(const uint8_t *data, size_t size, std::vector<ClearedEntry> &entries);

} // namespace w6::repl
