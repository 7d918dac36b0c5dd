// The text of a table, or of some of its rows, for the clipboard and for
// files:
// - WriteTable, the legacy text that other tools already read: one line per
//   row, the cell texts joined by a separator, unquoted, no header, each
//   line ended by CR LF, and one zero byte at the end;
// - WriteDelimited: a header row of the field titles, then the rows, with
//   RFC 4180 quoting (a cell holding the separator, a quote, CR or LF is
//   quoted, quotes doubled), CR LF line ends, nothing after the last line;
//   with ',' this is standard CSV, with a tab the clipboard's text;
// - WriteJsonLines: one JSON object per row, keyed by the field names;
//   integers as numbers, other values as their texts, a null field as
//   null, an undefined one left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>

namespace glintor {

class TDataList;

// The rows to write, as row blocks of the list in the order to write them
// (the order a filtered or sorted view shows); none means all, in list order.
using TRowChoice = std::optional<std::span<const uint8_t *const>>;

void WriteTable(const TDataList &list, std::ostream &out, char separator, TRowChoice rows = std::nullopt);
void WriteDelimited(const TDataList &list, std::ostream &out, char separator, TRowChoice rows = std::nullopt);
void WriteJsonLines(const TDataList &list, std::ostream &out, TRowChoice rows = std::nullopt);

} // namespace glintor
