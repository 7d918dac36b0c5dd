/*
 * Turns one field of a row into cell text: its flag byte selects a fixed placeholder or the stored
 * value, which the library formats into a stack buffer, then into a heap buffer if the text is
 * longer.
 */
#include "fieldextractor.h"

#include <morva.h>

#include <vector>

namespace glintor {

std::string TFieldExtractor::GetCellText(const uint8_t *row, const uint8_t *flags) const
{
    switch (flags[Index]) {
    case nfValue: break;
    case nfNull: return "<null>";
    case nfUndefined: return "<undefined>";
    default: return "???";
    }
    const void *value = row + Offset;
    char buffer[1024];
    uint32_t size = sizeof buffer;
    const uint32_t rc = mv_getstr(FieldType.c_str(), value, buffer, &size);
    // The size counts one byte beyond the text: 4 gives three characters.
    if (rc == MV_ERR_OK)
        return std::string(buffer, size > 0 ? size - 1 : 0);
    if (rc != MV_ERR_BUFFERTOOSMALL || size == 0)
        return {};
    std::vector<char> large(size);
    if (mv_getstr(FieldType.c_str(), value, large.data(), &size) != MV_ERR_OK || size == 0)
        return {};
    return std::string(large.data(), size - 1);
}

} // namespace glintor
