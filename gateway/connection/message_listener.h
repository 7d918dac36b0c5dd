// What an object implements to see every message its connection pulls.
#pragma once

#include <cstdint>

#include "w6sys.h"

namespace morva {

class IMessageListener {
public:
    virtual ~IMessageListener() = default;
    // Runs inside W6Connection::process on the pumping thread.  The message
    // is freed when process returns: copy what you keep.  0 lets the
    // connection offer the message to the next listener; anything else stops
    // the handing out of this message only.
    virtual uint32_t onMessage(W6HCONN handle, W6HMSG message, void *parameter) = 0;
};

} // namespace morva
