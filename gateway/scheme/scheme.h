// Scheme descriptors: the library's own picture of a platform scheme.
#pragma once

#include <cstdint>

#include "morva.h"
#include "owned_handles.h"

namespace morva {

struct Scheme {
    // Builds a descriptor tree from a platform scheme; writes nothing on failure.
    static uint32_t make(W6HSCHEME scheme, mv_scheme_desc_t **out);
    // Releases a descriptor and everything it owns; null is accepted.
    static uint32_t release(mv_scheme_desc_t *desc);
    // Deep copy that shares nothing with the source.
    static uint32_t copy(const mv_scheme_desc_t *desc, mv_scheme_desc_t **out);
};

using OwnedDescriptor = Owned<mv_scheme_desc_t *, Scheme::release>;

} // namespace morva
