/*
 * Decodes the raw bytes of a record into Python objects, guided by the field layouts.
 * recordFields() settles null and undefined fields first and passes the rest to valueObject(),
 * which checks the bounds and picks a conversion by kind. Decimals travel as text through
 * decimalText(), so no digit is lost to a binary float.
 */
#include "value_objects.h"

#include <datetime.h>

#include <cstring>
#include <vector>

#include <morva.h>

namespace morva::python {
namespace {

namespace py = pybind11;

// Fields may lie at unaligned offsets, where reading through a cast pointer would be undefined;
// memcpy works at any address.
template <typename T>
T load(const uint8_t *at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The class is looked up once and kept for the life of the process (it
// must outlive every object, also at the interpreter's exit).
PyObject *decimalClass()
{
    static PyObject *type = py::object(py::module_::import("decimal").attr("Decimal")).release().ptr();
    return type;
}

// Starts with 64 bytes and tries once more with the size the library asks for. Any other failure
// gives "NaN", a text that decimal.Decimal can parse.
std::string libraryText(const FieldLayout &field, const uint8_t *value)
{
    std::vector<char> buffer(64);
    auto size = static_cast<uint32_t>(buffer.size());
    uint32_t code = mv_getstr(field.type.c_str(), value, buffer.data(), &size);
    if (code == MV_ERR_BUFFERTOOSMALL) {
        buffer.resize(size);
        code = mv_getstr(field.type.c_str(), value, buffer.data(), &size);
    }
    return code == MV_ERR_OK ? std::string(buffer.data()) : std::string("NaN");
}

py::object timeObject(const uint8_t *at)
{
    // The datetime C API pointer is local to this source file and stays null until imported, so
    // the first call loads it.
    if (PyDateTimeAPI == nullptr)
        PyDateTime_IMPORT;
    std::optional<TimeParts> parts = timeParts(at);
    if (!parts)
        return py::none();
    // Python takes microseconds: 250 ms becomes 250000.
    PyObject *moment = PyDateTime_FromDateAndTime(parts->year, parts->month, parts->day, parts->hour, parts->minute,
                                                  parts->second, parts->millisecond * 1000);
    if (moment == nullptr)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(moment);
}

py::object decimalObject(const FieldLayout &field, const uint8_t *at)
{
    py::str text(decimalText(field, at));
    PyObject *value = PyObject_CallOneArg(decimalClass(), text.ptr());
    if (value == nullptr)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
}

} // namespace

std::string decimalText(const FieldLayout &field, const uint8_t *value)
{
    int64_t mantissa = 0;
    int8_t scale = 0;
    if (mv_bcd_get(value, &mantissa, &scale) != MV_ERR_OK || scale < 0)
        return libraryText(field, value);
    bool negative = mantissa < 0;
    // Negated as unsigned, since -mantissa would overflow for the smallest int64_t.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(mantissa) : static_cast<uint64_t>(mantissa);
    std::string digits = std::to_string(magnitude);
    // Pads so that a digit stands before the point: mantissa 5 with scale 2 becomes "005" and then
    // "0.05", while -1250 needs no zeros and gives "-12.50".
    if (digits.size() <= static_cast<size_t>(scale))
        digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
    if (scale > 0)
        digits.insert(digits.size() - static_cast<size_t>(scale), 1, '.');
    return negative ? "-" + digits : digits;
}

py::object valueObject(const FieldLayout &field, const uint8_t *record, size_t size)
{
    if (static_cast<size_t>(field.offset) + field.size > size)
        return py::none();
    const uint8_t *at = record + field.offset;
    switch (field.kind) {
    case ValueKind::I1: return py::int_(load<int8_t>(at));
    case ValueKind::I2: return py::int_(load<int16_t>(at));
    case ValueKind::I4: return py::int_(load<int32_t>(at));
    case ValueKind::I8: return py::int_(load<int64_t>(at));
    case ValueKind::U1: return py::int_(load<uint8_t>(at));
    case ValueKind::U2: return py::int_(load<uint16_t>(at));
    case ValueKind::U4: return py::int_(load<uint32_t>(at));
    case ValueKind::U8: return py::int_(load<uint64_t>(at));
    case ValueKind::Real: return py::float_(load<double>(at));
    case ValueKind::Text: {
        // A text that fills its field has no terminator, so its length is capped at the field
        // size. Bytes that are not UTF-8 become U+FFFD instead of raising.
        const char *text = reinterpret_cast<const char *>(at);
        PyObject *value = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strnlen(text, field.size)), "replace");
        if (value == nullptr)
            throw py::error_already_set();
        return py::reinterpret_steal<py::object>(value);
    }
    case ValueKind::Time: return timeObject(at);
    case ValueKind::Decimal: return decimalHasValue(at) ? decimalObject(field, at) : py::none();
    case ValueKind::Bytes: return py::bytes(reinterpret_cast<const char *>(at), field.size);
    }
    return py::none();
}

py::dict recordFields(const TableLayout &table, const uint8_t *record, size_t size, const uint8_t *nulls,
                      size_t numNulls)
{
    py::dict fields;
    for (size_t number = 0; number < table.fields.size(); ++number) {
        const FieldLayout &field = table.fields[number];
        // Fields beyond the end of a short indicator array count as values: with 3 indicators for
        // 5 fields, the last two are decoded.
        uint8_t indicator = nulls != nullptr && number < numNulls ? nulls[number] : MV_NULL_VALUE;
        if (indicator == MV_NULL_UNDEFINED)
            continue;
        fields[py::str(field.name)] = indicator == MV_NULL_NULL ? py::none() : valueObject(field, record, size);
    }
    return fields;
}

} // namespace morva::python
