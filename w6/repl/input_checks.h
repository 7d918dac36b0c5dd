// Checks of what a writer put into a stream, before a reader applies it.
// Only the router's permissions keep a rogue writer out; these checks keep
// what one writes from doing more than its own message's worth of harm.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nats/nats.h>

#include "repl/stream_layout.h"

namespace w6::repl {

// A cleared notice at `sequence` may only clear deletions written before it
// (the feed names the revision after the last one it looked at, at most the
// notice's own): a revision beyond its own place would drop rows written after it
// (R = 2^63-1 drops every row, and the notice stays in the stream for every
// later replay).  False, with the reason, when an entry reaches that far.
bool clearedWithinPosition(const std::vector<ClearedEntry> &entries, uint64_t sequence, std::string &why);

// A new life number comes with a reset: the stream is purged and the new
// scheme is the oldest message left.  A scheme with a new life number
// behind which older messages remain is no reset but a forgery, and would
// empty every reader's tables.  Asked of the router, which may not answer
// (it is restarting, or the link is going): then nobody can tell yet.
enum class ResetCheck { Reset, OlderRemain, Unanswered };
ResetCheck resetBefore(jsCtx *js, const std::string &stream, uint64_t sequence);

} // namespace w6::repl
