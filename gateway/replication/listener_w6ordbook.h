// An order-book listener ("w6ordbook"): joins a snapshot stream (a data
// table plus a bind table that records up to which revision of the online
// log the snapshot reaches) and the online log stream into one stream for
// the client: first the snapshot's data table, then the log from the bind
// revision + 1, its table indexes shifted behind the snapshot's tables.
//
// It drives four replication listeners of its own, none of them registered:
// two probes read the two schemes, then `snapshot` delivers the snapshot
// and `online` the log.
//
// Thread rule: as the replication listener; the handlers run inside the
// sub-listeners' event handling on the pumping thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/morva_obj.h"
#include "morva.h"
#include "replication/listener_w6repl.h"
#include "scheme/scheme.h"

namespace morva {

class W6Connection;

class ListenerW6OrdBook : public mv_listener_t, public MorvaObj {
public:
    enum Phase : uint32_t { kPhaseProbe = 0, kPhaseSnapshot = 1, kPhaseOnline = 2 };

    ListenerW6OrdBook();
    ~ListenerW6OrdBook() override;

    uint32_t init(mv_conn_t *conn, const char *url, mv_callback_t cb, void *user_data) override;
    uint32_t done() override;
    uint32_t open(const char *settings) override;
    uint32_t close() override;
    uint32_t getstate(uint32_t *state) override;
    uint32_t getscheme(const mv_scheme_desc_t **scheme) override;
    uint32_t getconn(mv_conn_t **conn) override;
    uint32_t getrefused(uint64_t *count, char *reason, uint32_t *size) override;

    Phase phase() const { return phase_; }
    int64_t bindRevision() const { return bindRevision_; }

private:
    static uint32_t ProbeSnapshotCallback(mv_conn_t *conn, mv_listener_t *sub, const mv_msg_t *msg, void *self);
    static uint32_t ProbeOnlineCallback(mv_conn_t *conn, mv_listener_t *sub, const mv_msg_t *msg, void *self);
    static uint32_t snapshotCallback(mv_conn_t *conn, mv_listener_t *sub, const mv_msg_t *msg, void *self);
    static uint32_t onlineCallback(mv_conn_t *conn, mv_listener_t *sub, const mv_msg_t *msg, void *self);

    uint32_t onSnapshotProbe(const mv_msg_t &message);
    uint32_t onOnlineProbe(const mv_msg_t &message);
    uint32_t onSnapshot(const mv_msg_t &message);
    uint32_t onOnline(const mv_msg_t &message);
    // A side that closed without being asked (a lost link, a stream that
    // failed) closes the whole book, and the client hears the side's reason
    // in MV_MSG_CLOSE: it may open the book again.
    uint32_t onSideClosed(const char *side, const mv_msg_t &message);
    // MV_MSG_CLOSE with `reason` to the client.
    uint32_t tellClosed(uint32_t reason);
    // close() without telling the client.
    uint32_t closeSides();
    uint32_t switchToActive();
    uint32_t failProbes(const char *operation, const char *line);
    uint32_t startOnline();
    uint32_t deliver(const mv_msg_t *message);
    uint32_t findBindOffset(const mv_scheme_desc_t &scheme) const;
    bool clearsSnapshotData(const mv_msg_t &message) const;
    void destroySubListeners();

    // Marks the sides' closes that the book makes itself while it lives.
    class OwnClose {
    public:
        explicit OwnClose(bool &flag) : flag_(flag), was_(flag) { flag_ = true; }
        ~OwnClose() { flag_ = was_; }
        OwnClose(const OwnClose &) = delete;
        OwnClose &operator=(const OwnClose &) = delete;

    private:
        bool &flag_;
        bool was_;
    };

    W6Connection *connection_ = nullptr;
    W6HCONN platform_ = nullptr;
    mv_callback_t callback_ = nullptr;
    void *callbackData_ = nullptr;
    std::unique_ptr<ListenerW6Repl> onlineprobe_;
    std::unique_ptr<ListenerW6Repl> snapshotprobe_;
    std::unique_ptr<ListenerW6Repl> snapshot_;
    std::unique_ptr<ListenerW6Repl> online_;
    OwnedDescriptor snapshotScheme_;
    OwnedDescriptor onlineScheme_;
    OwnedDescriptor merged_;
    std::string onlineStream_;
    std::string snapshotStream_;
    std::string onlineSchemeUrl_;
    std::string snapshotSchemeUrl_;
    std::string snapshotData_;
    std::string bindTable_;
    std::string bindField_;
    std::string onlineData_;
    Phase phase_ = kPhaseProbe;
    bool closingSides_ = false; // the book is closing a side itself
    uint32_t state_ = MV_STATE_CLOSED;
    uint32_t lifeNumber_ = 0;
    uint32_t snapshotTableCount_ = 0;
    int64_t bindRevision_ = 0;
    uint32_t bindOffset_ = 0;
};

} // namespace morva
