/*
 * Collects message records column by column and hands them to Python as numpy arrays. Each
 * appended record adds one entry to every column, null or not, so values, masks, scales and codes
 * stay aligned by row. Fixed-width values gather as raw bytes, while text and byte fields gather
 * as codes into a list of distinct values. Releasing moves the buffers into the arrays, so a
 * column set is meant to be released once, after the last append.
 */
#include "column_set.h"

#include <cstring>
#include <limits>

#include <morva.h>
#include <pybind11/numpy.h>

#include "value_objects.h"

namespace morva::python {
namespace {

namespace py = pybind11;

// The default covers I8 and the kinds stored as 64-bit integers: times as milliseconds and
// decimals as mantissas.
const char *dtypeOf(ValueKind kind)
{
    switch (kind) {
    case ValueKind::I1: return "int8";
    case ValueKind::I2: return "int16";
    case ValueKind::I4: return "int32";
    case ValueKind::U1: return "uint8";
    case ValueKind::U2: return "uint16";
    case ValueKind::U4: return "uint32";
    case ValueKind::U8: return "uint64";
    case ValueKind::Real: return "float64";
    default: return "int64";
    }
}

const char *kindText(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Real: return "float";
    case ValueKind::Text: return "text";
    case ValueKind::Time: return "time";
    case ValueKind::Decimal: return "decimal";
    case ValueKind::Bytes: return "bytes";
    default: return "integer";
    }
}

// A numpy array over the vector's buffer, which the array then owns.
template <typename T>
py::array adopt(std::vector<T> &&values, const char *dtype)
{
    auto *owned = new std::vector<T>(std::move(values));
    // The capsule is the array's base object, so the vector lives until the last array using its
    // memory is gone.
    py::capsule owner(owned, [](void *p) { delete static_cast<std::vector<T> *>(p); });
    // The vector may hold raw bytes, so the element count follows from the byte count: 24 bytes as
    // "int64" are 3 elements.
    size_t count = owned->size() * sizeof(T);
    size_t itemSize = py::dtype(dtype).itemsize();
    return py::array(py::dtype(dtype), {static_cast<py::ssize_t>(count / itemSize)}, {}, owned->data(), owner);
}

} // namespace

Column::Column(const FieldLayout &field) : field_(field), width_(valueWidth(field.kind)) {}

void Column::appendNull()
{
    // The mask is created at the first null, with zeros for the rows already stored. A column
    // without nulls never pays for one and is released with None instead.
    if (mask_.empty())
        mask_.assign(rows_, 0);
    mask_.push_back(1);
    if (field_.kind == ValueKind::Time) {
        // numpy uses the smallest int64 as its "not a time" value, so the placeholder keeps that
        // meaning if the column is viewed as datetime64.
        int64_t none = std::numeric_limits<int64_t>::min();
        const auto *bytes = reinterpret_cast<const uint8_t *>(&none);
        values_.insert(values_.end(), bytes, bytes + sizeof none);
    } else if (width_ != 0) {
        // The mask marks the row as null, but the bytes are still needed to keep later values at
        // their row.
        values_.insert(values_.end(), width_, 0);
    }
    if (field_.kind == ValueKind::Decimal)
        scales_.push_back(0);
    if (width_ == 0)
        codes_.push_back(std::numeric_limits<uint32_t>::max());
}

void Column::appendText(std::string_view text)
{
    // Stores each different text once and a code per row: "a", "b", "a" gives the codes 0, 1, 0.
    auto known = codeOf_.find(text);
    uint32_t code = 0;
    if (known != codeOf_.end()) {
        code = known->second;
    } else {
        code = static_cast<uint32_t>(distinct_.size());
        distinct_.emplace_back(text);
        codeOf_.emplace(distinct_.back(), code);
    }
    codes_.push_back(code);
}

void Column::append(const uint8_t *record, size_t size, uint8_t indicator)
{
    // An indicator equal to MV_NULL_VALUE means the value is there. The record must also reach the
    // field's end, so a field beyond a short record becomes null. The sum is formed in size_t to
    // avoid 32-bit wrapping.
    bool present = indicator == MV_NULL_VALUE && static_cast<size_t>(field_.offset) + field_.size <= size &&
                   (field_.kind != ValueKind::Decimal || decimalHasValue(record + field_.offset));
    if (!present) {
        appendNull();
    } else {
        if (!mask_.empty())
            mask_.push_back(0);
        const uint8_t *at = record + field_.offset;
        switch (field_.kind) {
        case ValueKind::Time: {
            // A time that yields no milliseconds gets the same placeholder as a null, but its mask
            // entry stays 0.
            int64_t ms = timeMilliseconds(at).value_or(std::numeric_limits<int64_t>::min());
            const auto *bytes = reinterpret_cast<const uint8_t *>(&ms);
            values_.insert(values_.end(), bytes, bytes + sizeof ms);
            break;
        }
        case ValueKind::Decimal: {
            int64_t mantissa = 0;
            int8_t scale = 0;
            // A decimal that does not convert to mantissa and scale is kept as text with its
            // zero-based row. The mantissa and scale are still pushed below to keep the rows
            // aligned.
            if (mv_bcd_get(at, &mantissa, &scale) != MV_ERR_OK)
                decimalTexts_.emplace_back(rows_, decimalText(field_, at));
            const auto *bytes = reinterpret_cast<const uint8_t *>(&mantissa);
            values_.insert(values_.end(), bytes, bytes + sizeof mantissa);
            scales_.push_back(scale);
            break;
        }
        case ValueKind::Text: {
            const char *text = reinterpret_cast<const char *>(at);
            // Stops at the terminator or the field's end, whichever comes first. Byte fields below
            // keep their full size, zeros included.
            appendText(std::string_view(text, strnlen(text, field_.size)));
            break;
        }
        case ValueKind::Bytes:
            appendText(std::string_view(reinterpret_cast<const char *>(at), field_.size));
            break;
        default: values_.insert(values_.end(), at, at + width_); break;
        }
    }
    ++rows_;
}

py::object Column::textArray(size_t rows)
{
    py::list distinct;
    for (const std::string &text : distinct_) {
        if (field_.kind == ValueKind::Bytes) {
            distinct.append(py::bytes(text));
            continue;
        }
        // Invalid UTF-8 becomes replacement characters instead of raising an error.
        PyObject *value = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
        if (value == nullptr)
            throw py::error_already_set();
        distinct.append(py::reinterpret_steal<py::object>(value));
    }
    // Starts with None in every slot, so null rows need no further work.
    py::array objects = py::module_::import("numpy").attr("full")(rows, py::none(), "object");
    auto **slots = static_cast<PyObject **>(objects.mutable_data());
    for (size_t row = 0; row < rows && row < codes_.size(); ++row) {
        if (codes_[row] == std::numeric_limits<uint32_t>::max())
            continue;
        PyObject *value = PyList_GET_ITEM(distinct.ptr(), codes_[row]);
        // PyList_GET_ITEM returns a borrowed reference, so the slot takes its own before the None
        // it held is given up. Rows with equal text share one object.
        Py_INCREF(value);
        Py_DECREF(slots[row]);
        slots[row] = value;
    }
    return objects;
}

py::tuple Column::release(size_t rows)
{
    py::object values;
    // Width 0 marks the kinds kept as codes instead of raw bytes.
    if (width_ == 0)
        values = textArray(rows);
    else
        values = adopt(std::move(values_), dtypeOf(field_.kind));
    py::object mask = mask_.empty() ? py::object(py::none()) : py::object(adopt(std::move(mask_), "bool"));
    py::object scales = field_.kind == ValueKind::Decimal ? py::object(adopt(std::move(scales_), "int8"))
                                                          : py::object(py::none());
    py::list texts;
    for (const auto &[row, text] : decimalTexts_)
        texts.append(py::make_tuple(row, text));
    return py::make_tuple(field_.name, kindText(field_.kind), values, mask, scales, texts);
}

TableColumns::TableColumns(const TableLayout &table) : name_(table.name)
{
    columns_.reserve(table.fields.size());
    for (const FieldLayout &field : table.fields)
        columns_.emplace_back(field);
}

void TableColumns::append(const uint8_t *record, size_t size, const uint8_t *nulls, size_t numNulls)
{
    // A field without an indicator, because the array is null or too short, counts as present.
    for (size_t number = 0; number < columns_.size(); ++number)
        columns_[number].append(record, size, nulls != nullptr && number < numNulls ? nulls[number] : MV_NULL_VALUE);
    ++rows_;
}

py::dict TableColumns::release()
{
    py::list columns;
    for (Column &column : columns_)
        columns.append(column.release(rows_));
    py::dict result;
    result["table"] = name_;
    result["rows"] = rows_;
    result["columns"] = columns;
    return result;
}

} // namespace morva::python
