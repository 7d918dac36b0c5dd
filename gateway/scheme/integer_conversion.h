// The integer conversions "d", "i", "o", "u", "x" and "X".
#pragma once

#include <cstdint>

#include "format_sink.h"
#include "format_spec.h"

namespace morva {

// `magnitude` is the absolute value; `negative` only for signed conversions.
void formatInteger(FormatSink &sink, const FormatSpec &conv, uint64_t magnitude, bool negative);

} // namespace morva
