// Builds the record messages of one table: fields set from value texts, the
// indicator bytes beside the data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scheme/record_layout.h"
#include "scheme/scheme_model.h"

namespace w6::feed {

class RecordBuilder {
public:
    explicit RecordBuilder(const SchemeTable &table);

    // Starts a new record: every field zero and present.
    void clear();
    // W6ERR_OK, or a code for an unknown field or a text that does not fit.
    uint32_t set(std::string_view field, std::string_view text);
    uint32_t setNull(std::string_view field);
    void setInt64At(uint32_t offset, int64_t value);
    // A time field to the current local time.
    uint32_t setNow(std::string_view field);
    // The data bytes of a field (for reading a decoded record back).
    const uint8_t *fieldData(std::string_view field) const;

    // The record message: data, then one indicator byte per field.
    const std::vector<uint8_t> &message() const { return bytes_; }
    uint32_t dataSize() const { return layout_.size; }

private:
    int fieldIndex(std::string_view field) const;

    const SchemeTable &table_;
    RecordLayout layout_;
    std::vector<uint8_t> bytes_;
};

} // namespace w6::feed
