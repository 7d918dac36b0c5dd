/*
 * Sizes one record for repeated use: storage grows only when a request exceeds its capacity, and
 * the part in use is then cleared.
 */
#include "scheme/record.h"

#include <cstring>

namespace w6 {

void Record::reset(size_t dataSize, size_t fieldCount)
{
    if (dataSize > dataCapacity_) {
        // Rounds up to whole units: 13 bytes take 2 units, so the capacity becomes 16.
        size_t units = (dataSize + sizeof(uint64_t) - 1) / sizeof(uint64_t);
        data_ = std::make_unique<uint64_t[]>(units);
        dataCapacity_ = units * sizeof(uint64_t);
    }
    if (fieldCount > nullsCapacity_) {
        nulls_ = std::make_unique<uint8_t[]>(fieldCount);
        nullsCapacity_ = fieldCount;
    }
    if (dataSize > 0)
        std::memset(data(), 0, dataSize);
    if (fieldCount > 0)
        std::memset(nulls_.get(), kFieldValue, fieldCount);
    dataSize_ = dataSize;
    fieldCount_ = fieldCount;
    hasNulls_ = true;
}

} // namespace w6
