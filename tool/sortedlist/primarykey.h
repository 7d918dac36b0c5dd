// The key by which a table's rows are ordered: fields of the message's first
// index (or the "replRev" field for the revision key), compared in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glintor {

struct TKeyField {
    std::string FieldType;
    uint32_t Size = 0;
    uint32_t Offset = 0;
};

class TPrimaryKey {
public:
    // Negative, zero or positive as row block `a` sorts before, with or after
    // `b`.  Both blocks must hold every key field (the record list pads short
    // records before comparing).
    int Compare(const uint8_t *a, const uint8_t *b) const;

    void AddField(const std::string &type, uint32_t size, uint32_t offset);
    void Clear() { fields_.clear(); }
    size_t Count() const { return fields_.size(); }
    // An empty key field for a position out of range.
    TKeyField Field(size_t index) const;

    // Number of leading key fields compared; -1 compares all of them.
    int32_t Limit = -1;

private:
    std::vector<TKeyField> fields_;
};

} // namespace glintor
