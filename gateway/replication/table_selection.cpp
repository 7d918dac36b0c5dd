/*
 * Cuts the setting at commas in one pass and merges repeated names in the map.
 */
#include "replication/table_selection.h"

namespace morva {

TableSelection parseTableSelection(const std::string &setting)
{
    TableSelection selection;
    size_t begin = 0;
    while (begin <= setting.size()) {
        size_t end = setting.find(',', begin);
        if (end == std::string::npos)
            end = setting.size();
        std::string item = setting.substr(begin, end - begin);
        // After the last item this is size + 1, which ends the loop.
        begin = end + 1;
        if (item.empty())
            continue;
        bool required = item[0] != '?';
        if (!required)
            item.erase(0, 1);
        if (item.empty())
            continue;
        // A new name starts as false, so "a,?a" and "?a,a" both leave a required.
        selection[item] = selection[item] || required;
    }
    return selection;
}

} // namespace morva
