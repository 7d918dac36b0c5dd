// The text of a whole table, as the clipboard copy and the CSV export write
// it: one line per row in list order, the cell texts of the fields joined by
// a separator, unquoted, each line ended by CR LF, and one zero byte at the
// end (the clipboard reads the text up to it).
#pragma once

#include <ostream>

namespace glintor {

class TDataList;

void WriteTable(const TDataList &list, std::ostream &out, char separator);

} // namespace glintor
