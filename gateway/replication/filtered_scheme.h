// The scheme structure that narrows a stream to the selected tables: a
// "dbscheme:<scheme>" section listing them, then one "table:<scheme>:<table>"
// section per table with its fields and indexes as the platform reports
// them.  The object owns every text the structure points to.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "replication/table_selection.h"
#include "w6sys.h"

namespace morva {

class FilteredScheme {
public:
    // Reads the selected tables from `base`.  A missing optional table is
    // skipped; a missing required one ends the build with the platform's
    // code (false, `missingCode` set).
    bool build(W6HSCHEME base, const std::string &schemeName, const TableSelection &selection,
               uint32_t &missingCode);

    // Valid while the object lives and is not built again.
    const W6SchemeSection *sections() const { return sections_.data(); }

private:
    const char *keep(std::string text);
    void addTable(W6HTABLE table, const std::string &tableName);

    std::string schemeName_;
    std::deque<std::string> texts_;
    std::deque<std::vector<W6SchemePair>> pairLists_;
    std::vector<W6SchemeSection> sections_;
};

} // namespace morva
