// Where each field of a table's record lies: fields follow each other in
// table order, each at the next offset that is a multiple of its alignment.
// The record's size is the end of the last field rounded up to the largest
// alignment, as a C structure of the same members would be, so that records
// can be laid out back to back.
#pragma once

#include <cstdint>
#include <vector>

#include "scheme/scheme_model.h"

namespace w6 {

struct FieldSlot {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t align = 1;
};

struct RecordLayout {
    std::vector<FieldSlot> fields; // one per field, in table order
    uint32_t dataEnd = 0;          // end of the last field, nothing added
    uint32_t size = 0;             // dataEnd rounded up to `align`
    uint32_t align = 1;            // largest field alignment
};

RecordLayout layoutRecord(const SchemeTable &table);

} // namespace w6
