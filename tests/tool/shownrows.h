// The ids (first field) of a table window's rows as the window draws them.
#pragma once

#include "glintortable/tableform.h"
#include "glintortable/tablemodel.h"

#include <cstdint>
#include <vector>

namespace glintor::testing {

inline std::vector<int64_t> ShownIds(const TTableForm &table)
{
    std::vector<int64_t> out;
    for (int row = 0; row < table.Model()->rowCount(); ++row)
        out.push_back(table.Model()->index(row, 1).data().toString().toLongLong());
    return out;
}

} // namespace glintor::testing
