// Owning pointer of a platform message, so that no early return leaks one.
#pragma once

#include <memory>

#include "w6sys.h"

namespace morva {

struct PlatformMessageRelease {
    void operator()(W6HMSG message) const { W6MsgFreeMessage(message); }
};

using PlatformMessage = std::unique_ptr<W6Msg, PlatformMessageRelease>;

} // namespace morva
