// What the replication listener knows of each table of its stream's scheme,
// by table index: name, record size and field count.  A stream record is
// laid out and named from these lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "w6sys.h"

namespace morva {

class ClassLog;

class TableLists {
public:
    // Empties the lists and fills them from the scheme.  A failing platform
    // call is logged (operation "initRevisionsMap") and ends the rebuild
    // with the lists as far as they got.
    void rebuild(W6HSCHEME scheme, const ClassLog &log);

    // Whether every list has an entry for the table.
    bool has(uint32_t table) const
    {
        return table < names_.size() && table < fieldCounts_.size() && table < recordSizes_.size();
    }
    const std::string &name(uint32_t table) const { return names_[table]; }
    uint32_t recordSize(uint32_t table) const { return recordSizes_[table]; }
    uint32_t fieldCount(uint32_t table) const { return fieldCounts_[table]; }

private:
    std::vector<std::string> names_;
    std::vector<uint32_t> recordSizes_;
    std::vector<uint32_t> fieldCounts_;
};

} // namespace morva
