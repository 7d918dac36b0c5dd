// What an object implements to take a look after every pump of its
// connection, whether a message came or not: state that changes without a
// callback of its own (a count of refused messages) is noticed this way.
#pragma once

namespace morva {

class IProcessWatcher {
public:
    virtual ~IProcessWatcher() = default;
    // Runs at the end of W6Connection::process on the pumping thread.
    virtual void afterProcess() = 0;
};

} // namespace morva
