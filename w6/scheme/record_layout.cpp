/*
 * Places a table's fields one after another at aligned offsets, then pads the total to the
 * record's alignment.
 */
#include "scheme/record_layout.h"

#include <algorithm>

namespace w6 {
namespace {

uint32_t roundUp(uint32_t value, uint32_t align)
{
    uint32_t rest = value % align;
    return rest == 0 ? value : value + align - rest;
}

} // namespace

RecordLayout layoutRecord(const SchemeTable &table)
{
    RecordLayout layout;
    layout.fields.reserve(table.fields.size());
    uint32_t end = 0;
    // Fields of size and alignment 1, 8 and 2 land at 0, 8 and 16; dataEnd is 18 and size 24.
    for (const SchemeField &field : table.fields) {
        FieldSlot slot;
        slot.size = typeSize(field.type);
        slot.align = typeAlign(field.type);
        slot.offset = roundUp(end, slot.align);
        end = slot.offset + slot.size;
        layout.align = std::max(layout.align, slot.align);
        layout.fields.push_back(slot);
    }
    layout.dataEnd = end;
    layout.size = roundUp(end, layout.align);
    return layout;
}

} // namespace w6
