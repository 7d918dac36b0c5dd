/*
 * Keeps one record in a single buffer: the data area in the table's layout, then one indicator
 * byte per field, 1 for null and 0 for present. The setters look a field up by name, write its
 * slot and then its indicator, so the buffer can be sent after any of them. The table is held by
 * reference and must outlive the builder.
 */
#include "feed/record_builder.h"

#include <cstring>

#include "values/time_value.h"
#include "values/value_text.h"
#include "w6sys.h"

namespace w6::feed {

RecordBuilder::RecordBuilder(const SchemeTable &table) : table_(table), layout_(layoutRecord(table))
{
    clear();
}

void RecordBuilder::clear()
{
    bytes_.assign(layout_.size + table_.fields.size(), 0);
}

int RecordBuilder::fieldIndex(std::string_view field) const
{
    for (size_t i = 0; i < table_.fields.size(); ++i) {
        if (table_.fields[i].name == field)
            return static_cast<int>(i);
    }
    return -1;
}

uint32_t RecordBuilder::set(std::string_view field, std::string_view text)
{
    int index = fieldIndex(field);
    if (index < 0)
        return W6ERR_NOT_FOUND;
    const FieldSlot &slot = layout_.fields[static_cast<size_t>(index)];
    uint32_t written = 0;
    uint32_t code = valueFromText(table_.fields[static_cast<size_t>(index)].type, text, bytes_.data() + slot.offset,
                                  slot.size, written, nullptr);
    // Only a text that converted makes the field present; after a failure a null field stays null.
    // With 40 data bytes, field 2 has its indicator at 42.
    if (code == W6ERR_OK)
        bytes_[layout_.size + static_cast<size_t>(index)] = 0;
    return code;
}

uint32_t RecordBuilder::setNull(std::string_view field)
{
    int index = fieldIndex(field);
    if (index < 0)
        return W6ERR_NOT_FOUND;
    const FieldSlot &slot = layout_.fields[static_cast<size_t>(index)];
    std::memset(bytes_.data() + slot.offset, 0, slot.size);
    bytes_[layout_.size + static_cast<size_t>(index)] = 1;
    return W6ERR_OK;
}

uint32_t RecordBuilder::setNow(std::string_view field)
{
    int index = fieldIndex(field);
    // A field that is not a time is answered like an unknown one.
    if (index < 0 || table_.fields[static_cast<size_t>(index)].type.kind != TypeKind::Time)
        return W6ERR_NOT_FOUND;
    encodeTime(currentLocalTime(), bytes_.data() + layout_.fields[static_cast<size_t>(index)].offset);
    bytes_[layout_.size + static_cast<size_t>(index)] = 0;
    return W6ERR_OK;
}

const uint8_t *RecordBuilder::fieldData(std::string_view field) const
{
    int index = fieldIndex(field);
    return index < 0 ? nullptr : bytes_.data() + layout_.fields[static_cast<size_t>(index)].offset;
}

// The offset counts from the start of the data area and is not checked, so eight bytes must fit
// there. The indicator is left alone: a null field stays null.
void RecordBuilder::setInt64At(uint32_t offset, int64_t value)
{
    std::memcpy(bytes_.data() + offset, &value, sizeof value);
}

} // namespace w6::feed
