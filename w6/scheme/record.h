// The record behind W6HRECORD: one record of a datastream table, its data
// block (laid out as layoutRecord says) and one indicator byte per field.
//
// The replication client fills a record before it calls a datastream
// callback; the callback reads it through W6RecordGetBuffers.  A record
// belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace w6 {

// Indicator byte values.
inline constexpr uint8_t kFieldValue = 0;
inline constexpr uint8_t kFieldNull = 1;
inline constexpr uint8_t kFieldUndefined = 2;

class Record {
public:
    Record() = default;
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    virtual ~Record() = default;

    // Sizes the record for `dataSize` data bytes (zero-filled, aligned for
    // any field type) and `fieldCount` indicator bytes (all kFieldValue).
    // Storage is reused when it is large enough.
    void reset(size_t dataSize, size_t fieldCount);
    // Whether W6RecordGetBuffers hands out the indicators (true after reset)
    // or a null pointer (a record without indicators).
    void setHasNulls(bool hasNulls) { hasNulls_ = hasNulls; }

    uint8_t *data() { return reinterpret_cast<uint8_t *>(data_.get()); }
    const uint8_t *data() const { return reinterpret_cast<const uint8_t *>(data_.get()); }
    size_t dataSize() const { return dataSize_; }

    uint8_t *nulls() { return nulls_.get(); }
    const uint8_t *nulls() const { return hasNulls_ ? nulls_.get() : nullptr; }
    size_t fieldCount() const { return fieldCount_; }

private:
    // 8-byte units keep the data aligned for every field type.
    std::unique_ptr<uint64_t[]> data_;
    size_t dataCapacity_ = 0; // in bytes
    size_t dataSize_ = 0;
    std::unique_ptr<uint8_t[]> nulls_;
    size_t nullsCapacity_ = 0;
    size_t fieldCount_ = 0;
    bool hasNulls_ = true;
};

} // namespace w6

// The handle type of the C interface is the record itself.
struct W6Record final : w6::Record {};
