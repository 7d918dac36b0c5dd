// The resume state file of `morva stream`: which stream it belongs to and how
// far the output got.
//
//   morva-state 1
//   stream DEMO_TRADES
//   lifenum 3                 (when the stream told it)
//   replstate <text>          (the listener's resume state, when it stands
//                              exactly at the last record written)
//   last <table> <revision>   (per table: the last record written)
//
// A file of the older form, one line of resume state text and nothing else,
// is still read; it names no stream.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace morva::cli {

struct ResumeState {
    std::string stream;                            // empty for a file of the older form
    uint32_t lifeNumber = 0;                       // 0: not known
    std::string replstate;                         // empty when it would run ahead of the output
    std::map<std::string, int64_t> lastRevisions;  // per table, the last record written

    // Open settings that continue after the last record written: the
    // listener's own state when there is one, else start revisions one past
    // each table's last record; empty when there is neither.
    std::string openSettings() const;
};

// Reads the file for `stream`.  Throws Failure(kExitUsage) for a file that
// cannot be read, is larger than the limit, does not parse, or belongs to
// another stream.
ResumeState readStateFile(const std::string &path, const std::string &stream);

// Written beside the target and renamed over it: an interrupted run never
// leaves half a state behind.
void writeStateFile(const std::string &path, const ResumeState &state);

} // namespace morva::cli
