// The resume state text handed to clients at close and taken back at open:
// the replication client's resume bytes in base64 (common/base64.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morva {

// (size + 2) / 3 * 4 characters.
std::string encodeResumeText(const uint8_t *data, size_t size);

// False for a text whose length is no multiple of 4, or that holds a
// character outside the alphabet, or padding anywhere but in the last two
// places.  `out` is only written on success.
bool decodeResumeText(const std::string &text, std::vector<uint8_t> &out);

} // namespace morva
