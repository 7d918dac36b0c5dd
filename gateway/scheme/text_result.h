// The buffer protocol of the exported text functions: the needed size,
// terminator included, goes back through `size`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "morva.h"

namespace morva {

inline uint32_t reportTextLength(size_t length, size_t capacity, uint32_t *size)
{
    if (length >= UINT32_MAX)
        return MV_ERR_OVERFLOW;
    *size = static_cast<uint32_t>(length + 1);
    return length + 1 <= capacity ? MV_ERR_OK : MV_ERR_BUFFERTOOSMALL;
}

// Copies `text` into `buffer` of `*size` bytes (a null buffer is a size
// query) under the same protocol.
inline uint32_t copyText(const std::string &text, char *buffer, uint32_t *size)
{
    uint32_t code = reportTextLength(text.size(), buffer != nullptr ? *size : 0, size);
    if (code == MV_ERR_OK)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    return code;
}

} // namespace morva
