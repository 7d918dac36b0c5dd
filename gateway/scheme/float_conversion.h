// The floating-point conversions "e", "E", "f", "F", "g", "G", and "a"/"A",
// which print like "f"/"F".
#pragma once

#include "format_sink.h"
#include "format_spec.h"

namespace morva {

void formatDouble(FormatSink &sink, const FormatSpec &conv, double value);
void formatLongDouble(FormatSink &sink, const FormatSpec &conv, long double value);

} // namespace morva
