// The buffer protocol of the exported text functions: the needed size,
// terminator included, goes back through `size`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morva.h"

namespace morva {

inline uint32_t reportTextLength(size_t length, size_t capacity, uint32_t *size)
{
    if (length >= UINT32_MAX)
        return MV_ERR_OVERFLOW;
    *size = static_cast<uint32_t>(length + 1);
    return length + 1 <= capacity ? MV_ERR_OK : MV_ERR_BUFFERTOOSMALL;
}

} // namespace morva
