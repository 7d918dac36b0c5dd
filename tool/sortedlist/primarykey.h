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

    // Whether every key field of `a` equals that of `b`, whatever Limit says.
    bool Equal(const uint8_t *a, const uint8_t *b) const;
    // A hash of every key field's value: blocks that Equal calls equal hash
    // alike (a text up to its end, a decimal by its mantissa, as compared).
    uint64_t Hash(const uint8_t *row) const;

    void AddField(const std::string &type, uint32_t size, uint32_t offset);
    void Clear()
    {
        fields_.clear();
        compiled_.clear();
    }
    size_t Count() const { return fields_.size(); }
    // An empty key field for a position out of range.
    TKeyField Field(size_t index) const;

    // Number of leading key fields compared; -1 compares all of them.
    int32_t Limit = -1;

private:
    // How a key field compares, worked out once when it is added: the type
    // text is not parsed again for every comparison.
    enum class Kind : uint8_t { Text, Signed, Unsigned, Decimal, Time, Equal };
    struct Compiled {
        Kind kind;
        uint32_t width; // bytes of an integer
        uint32_t size;
        uint32_t offset;
    };
    static Compiled compile(const TKeyField &field);
    static int compareField(const Compiled &field, const uint8_t *a, const uint8_t *b);
    static uint64_t hashField(const Compiled &field, const uint8_t *row, uint64_t hash);

    std::vector<TKeyField> fields_;
    std::vector<Compiled> compiled_;
};

} // namespace glintor
