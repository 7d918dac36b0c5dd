// The tables a listener's `tables` setting selects: items cut at ",",
// empty ones skipped, a leading "?" marks a table that may be missing.
#pragma once

#include <map>
#include <string>

namespace morva {

// Table name to "required", ordered by name (byte-wise), without repeats.
// A table named both with and without "?" is required.
using TableSelection = std::map<std::string, bool>;

TableSelection parseTableSelection(const std::string &setting);

} // namespace morva
