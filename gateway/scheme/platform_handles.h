// Owning wrappers of the platform's scheme, table and index handles, so
// that no early return leaks one.
#pragma once

#include "w6sys.h"

namespace morva {

template <typename Handle, uint32_t (*Release)(Handle)>
class PlatformHandle {
public:
    PlatformHandle() = default;
    ~PlatformHandle()
    {
        if (handle_)
            Release(handle_);
    }
    PlatformHandle(const PlatformHandle &) = delete;
    PlatformHandle &operator=(const PlatformHandle &) = delete;

    Handle *receiver() { return &handle_; }
    Handle get() const { return handle_; }

private:
    Handle handle_ = nullptr;
};

using SchemeHandle = PlatformHandle<W6HSCHEME, W6SchemeFreeScheme>;
using TableHandle = PlatformHandle<W6HTABLE, W6SchemeFreeTableScheme>;
using IndexHandle = PlatformHandle<W6HINDEX, W6SchemeFreeIndex>;

} // namespace morva
