// Keeps C++ exceptions from crossing the platform's C interface.
#pragma once

#include <cstdint>
#include <new>

#include "w6sys.h"

namespace w6 {

// Runs `body` (which returns a code) and turns an escaping exception into a
// code: W6ERR_NO_MEMORY for an allocation failure, W6ERR_INTERNAL otherwise.
template <typename Body>
uint32_t guardedCall(Body &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return W6ERR_NO_MEMORY;
    } catch (...) {
        return W6ERR_INTERNAL;
    }
}

} // namespace w6
