// The connection's local password inside a parameter string: the value of
// an item "local_pass=..." of a connection URL.  The library reads that key
// case-sensitively, and so is it found here.  The password goes to the
// library only; what the tool shows or stores carries it masked or not at
// all.
#pragma once

#include <string>
#include <string_view>

namespace glintor {

// `text` with the value of every password item replaced by "*****", for
// captions and log lines.
std::string MaskPassword(std::string_view text);

// `text` without its password items, for the history files.
std::string WithoutPassword(std::string_view text);

} // namespace glintor
