// The line a replication listener logs about what its datastream refused
// of the stream (records, notices and schemes that do not fit).
#pragma once

#include <string>

#include "w6repl.h"

namespace morva {

// "3 messages of the stream refused, the first: message 120: ..."; empty
// when nothing was refused (or the platform cannot tell).
std::string refusedReport(W6HDATASTREAM stream);

} // namespace morva
