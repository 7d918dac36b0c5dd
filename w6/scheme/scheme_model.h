// The scheme model behind W6HSCHEME, W6HTABLE and W6HINDEX: a scheme is a
// name, a life number and its tables; a table has fields, indexes and custom
// fields (any other key of its section: msgid, LocalTimeField, ...).
//
// A model is a plain value.  Handles share one model read-only through a
// shared_ptr<const Scheme>; code that changes a scheme copies it first.
// Names are case-sensitive everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "values/field_type.h"

namespace w6 {

struct SchemeField {
    std::string name;
    FieldType type;
    std::string defaultValue; // empty: no default

    bool operator==(const SchemeField &) const = default;
};

struct IndexField {
    std::string name;
    bool descending = false;

    bool operator==(const IndexField &) const = default;
};

struct SchemeIndex {
    std::string name;
    bool unique = false;
    std::vector<IndexField> fields;

    bool operator==(const SchemeIndex &) const = default;
};

struct SchemeTable {
    std::string name;
    std::vector<SchemeField> fields;
    std::vector<SchemeIndex> indexes;
    // Custom fields in the order of the scheme text.
    std::vector<std::pair<std::string, std::string>> custom;

    const SchemeField *findField(std::string_view fieldName) const;
    // The custom field's value, or null when the table has none of that name.
    const std::string *findCustom(std::string_view key) const;

    bool operator==(const SchemeTable &) const = default;
};

struct Scheme {
    std::string name;
    uint32_t lifeNumber = 0;
    std::vector<SchemeTable> tables;

    const SchemeTable *findTable(std::string_view tableName) const;

    bool operator==(const Scheme &) const = default;
};

// Scheme comparison by level:
//   0  the same table names in the same order
//   1  and the same fields (names and types) in the same order
//   2  and the same indexes (names, unique marks, fields, descending marks)
//   3+ and the same scheme name, default values and custom fields
// The life number is never compared: a scheme keeps its shape across lives.
bool equalSchemes(const Scheme &a, const Scheme &b, uint32_t level);

} // namespace w6
