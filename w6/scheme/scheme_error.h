// The reason for the last refused scheme, per thread: the scheme functions
// set it with every failure, so that callers and tests can tell the user
// which line of which file was wrong.
#pragma once

#include <cstdint>
#include <string>

namespace w6 {

// The text of the last failure on this thread ("" after a success).
const std::string &lastSchemeError();

// Sets the text, writes it to the platform's main log (when that is open)
// and returns `code`, so that callers can write `return schemeFailure(...)`.
uint32_t schemeFailure(uint32_t code, std::string text);
void clearSchemeError();

} // namespace w6
