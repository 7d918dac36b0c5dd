// One field of a table's rows: where its value lies in a row block and how
// it shows as a cell text.
#pragma once

#include <cstdint>
#include <string>

namespace glintor {

// Null-flag byte values of a row, one byte per field after the data.
enum NullFlag : uint8_t { nfValue = 0, nfNull = 1, nfUndefined = 2 };

class TFieldExtractor {
public:
    // `row` is the row's data, `flags` its null-flag bytes.  The value
    // formats through the library, so a text is made only when a cell is
    // drawn or a table exported.
    std::string GetCellText(const uint8_t *row, const uint8_t *flags) const;

    uint32_t Index = 0;
    std::string Name;
    std::string FieldType;
    uint32_t Size = 0;
    uint32_t Offset = 0;
    std::string Title;
};

} // namespace glintor
