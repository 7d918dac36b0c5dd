// A copy of a scheme descriptor in the terms the package reads records by.
// Records are copied in the listener's callback and turned into Python
// objects later, when the library's descriptor may have changed; each copy
// keeps the layout it was taken with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <morva.h>

namespace morva::python {

enum class ValueKind { I1, I2, I4, I8, U1, U2, U4, U8, Real, Text, Time, Decimal, Bytes };

struct IndexFieldLayout {
    std::string field;
    bool descending = false;
};

struct IndexLayout {
    std::string name;
    std::string hints;
    std::vector<IndexFieldLayout> fields;
};

struct FieldLayout {
    std::string name;
    std::string type;
    std::string desc;
    ValueKind kind = ValueKind::Bytes;
    uint32_t size = 0;
    uint32_t offset = 0;
    bool hasDefault = false;
};

struct TableLayout {
    std::string name;
    std::string desc;
    std::string hints;
    int32_t id = 0;
    uint32_t size = 0;
    std::vector<FieldLayout> fields;
    std::vector<IndexLayout> indexes;
    std::vector<uint8_t> defaults; // `size` bytes, the default values in binary form
};

struct Layout {
    uint32_t features = 0;
    std::vector<TableLayout> tables;
};

using SharedLayout = std::shared_ptr<const Layout>;

// The layout of a descriptor; null for null.
SharedLayout layoutOf(const mv_scheme_desc_t *scheme);

// How a value of the type text is read; Bytes for a type without a reading
// of its own.
ValueKind valueKind(const std::string &type, uint32_t size);

// Bytes of a value of a number kind (integers, f, and the 8 bytes a time or
// a decimal takes in a column); 0 for texts and bytes, which have no fixed
// width.
size_t valueWidth(ValueKind kind);

// The table of that name, or null.
const TableLayout *tableNamed(const Layout &layout, const std::string &name);

// A time value (year, month, day, hour, minute, second, milliseconds) as
// milliseconds since 1970-01-01 in the value's own clock; nothing for a
// value that is no date (zero bytes, a month of 13).
std::optional<int64_t> timeMilliseconds(const uint8_t *value);

// Whether a decimal value holds a number: one of precision 0 (the zero
// bytes of a record that was deleted, for one) has no text form in the
// library, and reads as null here too.
inline bool decimalHasValue(const uint8_t *value)
{
    return value[1] != 0;
}

// The parts of a time value, checked as timeMilliseconds() checks them.
struct TimeParts {
    int year, month, day, hour, minute, second, millisecond;
};
std::optional<TimeParts> timeParts(const uint8_t *value);

} // namespace morva::python
