// A datastream: one replicated stream of tables read from the router and
// handed to a callback, record by record, with the control events of the
// replication client.
//
// Thread rule: every operation and every callback runs on the thread that
// pumps the datastream's connection.  Callbacks may close, reopen, set the
// scheme of or request the datastream they are called for; each step after
// a callback checks that the datastream was not closed or reopened meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mq/connection.h"
#include "msg/message.h"
#include "repl/resume_data.h"
#include "repl/refused_input.h"
#include "repl/stream_consumer.h"
#include "scheme/record.h"
#include "scheme/scheme_model.h"
#include "w6repl.h"

namespace w6::repl {

class Datastream : public mq::DeliveryTarget {
public:
    Datastream() = default;
    ~Datastream() override;
    Datastream(const Datastream &) = delete;
    Datastream &operator=(const Datastream &) = delete;

    bool alive() const { return magic_ == kMagic; }

    uint32_t open(W6HCONN conn, const char *name, uint32_t flags, W6ReplCallback callback, void *context,
                  W6HSCHEME scheme, const void *resume, uint32_t resumeLength);
    uint32_t close();
    uint32_t state() const { return state_; }
    uint32_t resumeData(void *buffer, uint32_t *length) const;
    uint32_t clientScheme(W6HSCHEME *out) const;
    uint32_t serverScheme(W6HSCHEME *out) const;
    uint32_t setScheme(W6HSCHEME scheme);
    uint32_t request(const int64_t *revisions, uint32_t count);
    // What was refused of the stream since the last open.
    const RefusedInput &refused() const { return refused_; }

    void deliver(mq::HandedOut &origin, W6HMSG msg) override;
    void linkLost(W6HMSG msg) override;
    void connectionClosed() override;

    // Freeing from inside one of its own callbacks is put off until the
    // callback returns (the datastream then deletes itself).  True when the
    // caller may delete it now.
    bool releaseNow();

private:
    static constexpr uint32_t kMagic = 0x57365244; // "W6RD"
    enum class Phase { Idle, WaitScheme, WaitRequest, Streaming, Finished };

    // Open steps.
    uint32_t readStream();
    void fail(int32_t event, uint32_t code, bool queued);
    void afterScheme();
    void startStreaming();
    bool acceptClientScheme(std::shared_ptr<const Scheme> scheme);
    void mapTables();

    void deliverMessage(mq::HandedOut &origin, W6HMSG msg);
    void deleteIfReleased();

    // Delivery steps; each returns false when a callback closed or reopened
    // the datastream and the message must not be looked at further.
    bool call(W6HRECORD record, uint32_t table, W6HMSG msg);
    bool emit(int32_t event, uint32_t code, const void *body = nullptr, size_t size = 0);
    void deliverEvent(mq::HandedOut &origin, W6HMSG msg);
    bool handleRecord(natsMsg *nats, uint32_t serverTable, uint64_t sequence, W6HMSG msg);
    bool handleScheme(natsMsg *nats, uint64_t sequence);
    bool handleCleared(natsMsg *nats, uint64_t sequence);
    bool clearingAhead(uint64_t sequence);
    void queueEvent(int32_t event, uint32_t code);
    // The consumer from `sequence` on (datastream_recovery.cpp).
    uint32_t startConsumer(uint64_t sequence);
    // The consumer died or lost a message (noticed at `noticed`): a new one
    // continues from the position, tried again a little later while the
    // cluster cannot make one, or the datastream fails with event 4 once
    // 10 s have passed since it was noticed.
    void recoverConsumer(std::chrono::steady_clock::time_point noticed);
    // A report of consumer trouble from the client library (its status,
    // such as heartbeats missed), or 0 for the wake-up of a check: recovers
    // once the router has answered since, unless only heartbeats were
    // missed and the consumer delivered again meanwhile.
    void checkLinkThenRecover(uint32_t report);
    // The router denied the consumer a subject it needs: a new one would be
    // denied too, so the datastream fails with event 4 and the code.
    void deniedConsumer();

    uint32_t magic_ = kMagic;
    uint32_t state_ = W6REPL_DATASTREAM_STATE_CLOSED;
    Phase phase_ = Phase::Idle;
    uint64_t generation_ = 0; // moves at every open and close
    unsigned busy_ = 0;       // depth of callbacks running
    bool freeRequested_ = false;

    W6HCONN conn_ = nullptr;
    uint64_t targetId_ = 0;
    std::string name_;
    std::string origin_;         // name that prefixes the stream's subjects
    std::string snapshotSource_; // where to catch up from, or empty
    uint64_t firstRecord_ = 0;   // sequence of the first record the stream still holds
    uint64_t lastSequence_ = 0;
    int replicas_ = 1;           // copies of the stream, and so of its consumers
    std::string filter_;         // the consumer's subject filter, empty for the whole stream
    bool recovering_ = false;    // a lost consumer is being made again
    std::chrono::steady_clock::time_point recoveryDeadline_{};
    std::chrono::milliseconds recoveryPause_{0}; // before the next attempt; doubles each time
    bool checkingLink_ = false;  // a trouble report waits for the router's answer
    uint64_t answersBefore_ = 0; // the probe answers counted at the report
    uint64_t arrivalsBefore_ = 0; // the consumer's messages counted at the report
    bool onlyHeartbeats_ = false; // every report of the check was of missed heartbeats
    std::chrono::steady_clock::time_point checkSince_{};
    uint64_t caughtUpAt_ = 0;    // the replay is caught up from this sequence on
    uint32_t flags_ = 0;
    W6ReplCallback callback_ = nullptr;
    void *context_ = nullptr;
    uint64_t lossesAtOpen_ = 0;

    std::string serverText_;
    std::shared_ptr<const Scheme> server_;
    std::shared_ptr<const Scheme> user_;   // the scheme given at open, if any
    std::shared_ptr<const Scheme> client_; // what the callback's table indexes refer to
    bool followServer_ = true;             // the client scheme is the server's
    uint32_t knownLife_ = 0;               // the life number the client had, 0: none
    std::vector<int32_t> serverToClient_;  // per server table: client index or -1
    std::vector<uint32_t> recordSize_;     // per server table
    std::vector<int64_t> startRevision_;   // per client table: first revision wanted
    std::vector<size_t> resumeSlot_;       // per client table: its entry in resume_.tables

    ResumeState resume_;
    RefusedInput refused_;
    bool opened_ = false;      // an open was accepted once: resume_ is this datastream's
    bool resumeGiven_ = false; // resume_ came from the open's resume data of the stream's life
    bool haveRequest_ = false;
    bool caughtUp_ = false;
    bool inTransaction_ = false;
    StreamConsumer consumer_;
    W6Record record_;
    W6Msg eventMsg_;
};

} // namespace w6::repl

// The handle of the C interface.
struct W6Datastream final : w6::repl::Datastream {};
