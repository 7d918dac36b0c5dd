// Common base of the listener and publisher wrappers: bound to a connection
// wrapper (not owned), nothing to process of their own, and a hook after
// each successful step.
#pragma once

#include "morvaconnection.h"

#include <string>

namespace glintor {

class tMorvaCustom : public tMorvaConnection {
public:
    uint32_t Process(uint32_t timeout) override;
    // The wrapper's step; AfterStep runs when it succeeded.
    uint32_t Step(uint32_t timeout, TStepAction &action) override;
    // The object's scheme descriptor, or null; valid until its scheme changes,
    // it closes or it is destroyed.
    virtual const mv_scheme_desc_t *GetScheme() = 0;
    // Runs after every successful step (an open, a close, a wait or nothing).
    virtual void AfterStep() {}

    // The dump of a message laid out by this object's current scheme.
    uint32_t DumpMessage(const mv_msg_t *message, std::string &text);

    tMorvaConnection *Connection() const { return connection_; }

protected:
    // `connection` may be null: the wrapper then never gets a handle.
    tMorvaCustom(tMorvaConnection *connection, std::string url);

private:
    tMorvaConnection *connection_;
};

} // namespace glintor
