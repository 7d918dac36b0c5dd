// Field values given as text on the command line, written into a message
// record laid out by its scheme.
#pragma once

#include <string>

#include <morva.h>

namespace morva::cli {

// Writes `text` into the field of the record: integers (decimal or 0x
// hexadecimal, range-checked), "f" floats, "c" texts that fit, "d"/"s"
// decimals with no more places than the type has, and "t" times
// "YYYY/MM/DD[ hh:mm:ss[.mmm]]".  False for text the type cannot take.
bool writeFieldText(const mv_field_desc_t &field, void *record, const std::string &text);

} // namespace morva::cli
