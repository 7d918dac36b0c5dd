// The library's link to a local router: made from a "w6tcp" or "w6lrpcq"
// URL, opened with a connect string, pumped by the client.  Every pumped
// message goes to the replication client first, then to the registered
// message listeners; status changes go to the state listeners; after every
// pump the process watchers take a look.
//
// Thread rule: no lock.  The connection, its listeners and its publishers
// are driven by one thread at a time (the pumping thread); every listener
// callback runs inside process or getstate on that thread.  A callback must
// not add or remove listeners of the connection that calls it.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "connection/connection_settings.h"
#include "connection/message_listener.h"
#include "connection/process_watcher.h"
#include "connection/state_listener.h"
#include "core/morva_obj.h"
#include "morva.h"
#include "owned_handles.h"

namespace morva {

class W6Connection : public mv_conn_t, public MorvaObj {
public:
    W6Connection();
    // Frees a platform connection that done did not free (an object deleted
    // without destroy).
    ~W6Connection() override;

    uint32_t init(const char *url) override;
    uint32_t done() override;
    uint32_t open(const char *settings) override;
    uint32_t close() override;
    uint32_t getstate(uint32_t *state) override;
    uint32_t process(uint32_t timeout_ms) override;

    // The platform connection that listeners and publishers use for their
    // own platform calls; null before init and after done.
    W6HCONN handle() const { return handle_.get(); }

    // Listener sets: keyed by address, walked in ascending address order,
    // adding a present listener replaces its parameter.  A listener must be
    // removed before it is destroyed.
    void addListener(IMessageListener *listener, void *parameter);
    void addStatusListener(IStateListener *listener, void *parameter);
    void removeListener(IMessageListener *listener);
    void removeStatusListener(IStateListener *listener);
    void addProcessWatcher(IProcessWatcher *watcher);
    void removeProcessWatcher(IProcessWatcher *watcher);

    const ConnectionSettings &settings() const { return settings_; }

private:
    // The status word mapped to a state; pumps one message while the local
    // link is up and the router link is not.
    uint32_t mapStatus(uint32_t status);
    void notifyStatus(uint32_t status);
    void handOut(W6HMSG message);
    void notifyProcessed();

    ConnectionSettings settings_;
    uint32_t lastStatus_ = 0;
    OwnedConnection handle_;
    std::map<IMessageListener *, void *> messageListeners_;
    std::map<IStateListener *, void *> stateListeners_;
    std::set<IProcessWatcher *> processWatchers_;
};

} // namespace morva
