// The columns of one table of a snapshot, filled in C++ as records arrive
// (no Python object per record) and handed to Python once, as numpy arrays
// that own the buffers they were filled in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "layout.h"

namespace morva::python {

// One field's values, one per row.
class Column {
public:
    explicit Column(const FieldLayout &field);
    // Appends the field of one record; `indicator` is its MV_NULL_ byte (an
    // undefined value counts as null here).
    void append(const uint8_t *record, size_t size, uint8_t indicator);
    // (name, kind, values, mask or None, decimal scales or None, decimal
    // texts beyond 18 digits as [(row, text)]); the buffers move into the
    // arrays.
    pybind11::tuple release(size_t rows);

private:
    void appendNull();
    void appendText(std::string_view text);
    pybind11::object textArray(size_t rows);

    FieldLayout field_;
    size_t width_ = 0;                 // bytes per row in values_
    std::vector<uint8_t> values_;      // numbers, times (ms, NaT for none), decimal mantissas
    std::vector<int8_t> scales_;       // decimal scales
    std::vector<uint8_t> mask_;        // empty until the first null; then one byte per row
    std::vector<uint32_t> codes_;      // text and bytes: which of distinct_
    std::vector<std::string> distinct_;
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> codeOf_;
    std::vector<std::pair<size_t, std::string>> decimalTexts_;
    size_t rows_ = 0;
};

// The columns of one table.
class TableColumns {
public:
    explicit TableColumns(const TableLayout &table);
    void append(const uint8_t *record, size_t size, const uint8_t *nulls, size_t numNulls);
    size_t rows() const { return rows_; }
    // {"table": name, "rows": n, "columns": [Column::release() ...]}
    pybind11::dict release();

private:
    std::string name_;
    std::vector<Column> columns_;
    size_t rows_ = 0;
};

} // namespace morva::python
