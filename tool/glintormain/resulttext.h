// Result codes in words for the log and for message boxes: the code in
// hexadecimal, the library's text for it, and what the user can do.
#pragma once

#include <cstdint>
#include <string>

namespace glintor {

// "00020001 MV:INVALIDARGUMENT": the code and the library's text.
std::string ResultText(uint32_t code);

// What to do when a connection could not be made or opened.
std::string ConnectionAdvice(uint32_t code);
// What to do when a stream or service failed to open.
std::string ObjectAdvice(uint32_t code);

// Whether a listener's close reason says that the router link, or the
// stream's consumer with it, went: the object is then cut off, not wrong,
// and opens again once the link is back.
bool IsLinkLoss(uint32_t code);

// The hint for a connection address whose kind the library does not know,
// empty when it names a known kind.
std::string AddressHint(const std::string &url);

} // namespace glintor
