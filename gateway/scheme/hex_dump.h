// Hexadecimal dump of a data block as the message dump shows it.
#pragma once

#include <cstddef>
#include <string>

namespace morva {

// Appends "\ndata [" then rows of 16 bytes ("%02X " each), every row but the
// last followed by a tab and its bytes as characters, then "]".
void appendHexDump(std::string &out, const unsigned char *data, size_t size);

} // namespace morva
