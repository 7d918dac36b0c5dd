// What the stream being read refused (messages no feed would write), as the
// operator sees it: a "refused" event when the first refusal comes and now
// and then while more come, and one line at the end.
#pragma once

#include <cstdint>
#include <string>

#include <morva.h>

#include "paced_count.h"
#include "record_printer.h"

namespace morva::cli {

class RefusedWatch {
public:
    // Reads the listener's count; prints the event when it is due.
    void look(mv_listener_t *listener, RecordPrinter &printer);
    // The listener's open is over: its count joins the total of the run
    // (a stream read again after a loss counts again what it refuses again).
    void openEnded(mv_listener_t *listener);
    // "N messages of the stream refused, the first: ...", or empty.
    std::string summary() const;

private:
    struct Reading {
        uint64_t count = 0;
        std::string first;
    };
    // What the listener tells now; nothing for one that cannot tell.
    static Reading read(mv_listener_t *listener);

    uint64_t total_ = 0; // of the opens that ended
    std::string first_;  // the run's first reason
    common::PacedCount pacing_;
};

} // namespace morva::cli
