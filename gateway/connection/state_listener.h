// What an object implements to hear of changes of its connection's platform
// status word.
#pragma once

#include <cstdint>

namespace morva {

class IStateListener {
public:
    virtual ~IStateListener() = default;
    // Runs inside W6Connection::getstate (also the one that process runs) on
    // the pumping thread, with the raw status word, not the mapped state.
    // The result is ignored.
    virtual uint32_t onStatusChange(uint32_t status, void *parameter) = 0;
};

} // namespace morva
