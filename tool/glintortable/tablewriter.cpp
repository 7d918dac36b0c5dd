#include "tablewriter.h"

#include "datalist.h"

namespace glintor {

void WriteTable(const TDataList &list, std::ostream &out, char separator)
{
    list.ForEachRow([&](const uint8_t *row) {
        bool written = false;
        for (const TFieldExtractor &field : list.Extractors()) {
            if (written)
                out.put(separator);
            out << list.CellText(row, field);
            written = true;
        }
        out << "\r\n";
    });
    out.put('\0');
}

} // namespace glintor
