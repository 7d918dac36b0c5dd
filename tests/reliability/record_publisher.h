// A writer of a test datastream that runs on a thread of its own and keeps
// its own ledger of what it published: every record goes out under a new
// replID, and the router's acknowledgement (with the record's stream
// sequence) or its absence is written down.  A client's view of the stream
// is checked against this ledger, not against the stream itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scheme/scheme_model.h"

namespace reliability_test {

// One publish as the publisher saw it.
struct Published {
    uint32_t table = 0;
    int64_t replId = 0;
    uint64_t sequence = 0; // the stream sequence, when acknowledged
    bool acknowledged = false;
};

// One record as a client received it.
struct Delivered {
    std::string table;
    int64_t replId = 0;
    int64_t rev = 0;
};

class RecordPublisher {
public:
    // Writes records of `scheme`'s first two tables in turn to the router at
    // `url`, one every `pause`.
    RecordPublisher(std::string url, w6::Scheme scheme, std::chrono::microseconds pause);
    ~RecordPublisher();
    RecordPublisher(const RecordPublisher &) = delete;
    RecordPublisher &operator=(const RecordPublisher &) = delete;

    void start();
    // Stops after the publish in progress; the ledger is final then.
    void stop();

    std::vector<Published> ledger() const;
    size_t acknowledgedCount() const;
    // The highest acknowledged sequence, 0 when none.
    uint64_t lastSequence() const;

private:
    void run();

    std::string url_;
    w6::Scheme scheme_;
    std::chrono::microseconds pause_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<Published> ledger_; // guarded by lock_
};

// Nothing lost, nothing repeated, nothing made up: every acknowledged record
// was delivered once with its acknowledged sequence as revision; a record
// whose acknowledgement was lost in a crash may be there (once) or not; no
// record was delivered twice or without having been published; revisions of
// each table rise.
::testing::AssertionResult deliveredExactlyOnce(const std::vector<Published> &ledger,
                                                const std::vector<Delivered> &delivered,
                                                const std::vector<std::string> &tableNames);

} // namespace reliability_test
