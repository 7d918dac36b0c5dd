// The size protocol of the platform's text readers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "w6sys.h"

namespace w6 {

// Copies `text` and its terminator when `*length` (the buffer's size) is
// enough; otherwise, or for a null buffer, answers W6ERR_BUFFER_TOO_SMALL
// and writes nothing.  `*length` receives the size needed either way.
inline uint32_t copyTextOut(std::string_view text, char *buffer, uint32_t *length)
{
    uint32_t needed = static_cast<uint32_t>(text.size() + 1);
    bool fits = buffer && *length >= needed;
    *length = needed;
    if (!fits)
        return W6ERR_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return W6ERR_OK;
}

} // namespace w6
