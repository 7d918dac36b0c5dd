// Values of a record as Python objects: integers, floats, str, datetime
// (naive, in the value's own clock), decimal.Decimal and bytes.  Called
// with the GIL held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <pybind11/pybind11.h>

#include "layout.h"

namespace morva::python {

// The field's value in a record of `size` bytes; None for a time that is no
// date, and for a record too short to hold the field.
pybind11::object valueObject(const FieldLayout &field, const uint8_t *record, size_t size);

// {field name: value} of a record; a null field is None, an undefined one is
// left out (one MV_NULL_ byte per field in `nulls`, or none at all).
pybind11::dict recordFields(const TableLayout &table, const uint8_t *record, size_t size, const uint8_t *nulls,
                            size_t numNulls);

// The decimal's text ("-12.50"): exact, from its digits.
std::string decimalText(const FieldLayout &field, const uint8_t *value);

} // namespace morva::python
