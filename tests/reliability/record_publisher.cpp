/*
 * Publishes numbered records from a background thread, keeps a ledger of what became of each, and
 * checks a reader's deliveries against such a ledger. The thread appends under a lock that the
 * query methods also take, so they can be called while it runs. The final check treats
 * acknowledged records as owed to the reader, and unacknowledged ones as allowed to arrive or not.
 */
#include "record_publisher.h"

#include <map>
#include <set>
#include <sstream>

#include "feed/datastream_writer.h"
#include "feed/nats_session.h"
#include "feed/record_builder.h"
#include "w6sys.h"

namespace reliability_test {

RecordPublisher::RecordPublisher(std::string url, w6::Scheme scheme, std::chrono::microseconds pause)
    : url_(std::move(url)), scheme_(std::move(scheme)), pause_(pause)
{
}

RecordPublisher::~RecordPublisher()
{
    // Joins the thread before the members it uses go away; a joinable std::thread would end the
    // process when destroyed.
    stop();
}

void RecordPublisher::start()
{
    // Call stop() before starting again: assigning over a thread that is still joinable terminates
    // the process.
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void RecordPublisher::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void RecordPublisher::run()
{
    w6::feed::NatsSession session;
    if (!session.connect(url_, "reliability_publisher"))
        return;
    w6::feed::DatastreamWriter writer(session.connection(), session.jetStream());
    // The stream exists already; this adopts it (and retries while the
    // router is away, as the ledger must not start with a gap).
    while (!stopping_ && writer.create(scheme_) != W6ERR_OK)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Ids are shared by both tables and never reused, even after a failed publish: 1 goes to table
    // 1, 2 to table 0, 3 to table 1. The scheme therefore needs at least two tables.
    int64_t nextId = 1;
    while (!stopping_) {
        Published entry;
        entry.table = static_cast<uint32_t>(nextId % 2);
        entry.replId = nextId++;
        w6::feed::RecordBuilder builder(scheme_.tables[entry.table]);
        builder.set("replID", std::to_string(entry.replId));
        uint64_t sequence = 0;
        entry.acknowledged =
            writer.publishRecord(entry.table, entry.replId, builder.message(), w6::feed::DatastreamWriter::Mark::None,
                                 &sequence) == W6ERR_OK;
        // Zero marks a record without a confirmed sequence; the stream may still hold it.
        entry.sequence = entry.acknowledged ? sequence : 0;
        {
            // Held only for the append, so readers never wait for a publish or the pause.
            std::lock_guard<std::mutex> guard(lock_);
            ledger_.push_back(entry);
        }
        std::this_thread::sleep_for(pause_);
    }
}

std::vector<Published> RecordPublisher::ledger() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ledger_;
}

size_t RecordPublisher::acknowledgedCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = 0;
    for (const Published &p : ledger_)
        count += p.acknowledged;
    return count;
}

uint64_t RecordPublisher::lastSequence() const
{
    std::lock_guard<std::mutex> guard(lock_);
    uint64_t last = 0;
    for (const Published &p : ledger_)
        if (p.acknowledged && p.sequence > last)
            last = p.sequence;
    return last;
}

::testing::AssertionResult deliveredExactlyOnce(const std::vector<Published> &ledger,
                                                const std::vector<Delivered> &delivered,
                                                const std::vector<std::string> &tableNames)
{
    // The pointers refer into ledger, which outlives this map.
    std::map<std::pair<std::string, int64_t>, const Published *> published;
    for (const Published &p : ledger)
        published[{tableNames.at(p.table), p.replId}] = &p;
    std::ostringstream faults;
    std::set<std::pair<std::string, int64_t>> seen;
    std::map<std::string, int64_t> lastRev;
    for (const Delivered &d : delivered) {
        std::pair<std::string, int64_t> key{d.table, d.replId};
        auto found = published.find(key);
        if (found == published.end()) {
            faults << "never published: " << d.table << " " << d.replId << "\n";
            continue;
        }
        if (!seen.insert(key).second)
            faults << "repeated: " << d.table << " " << d.replId << " rev " << d.rev << "\n";
        if (found->second->acknowledged && static_cast<uint64_t>(d.rev) != found->second->sequence)
            faults << d.table << " " << d.replId << " came with rev " << d.rev << ", acknowledged as "
                   << found->second->sequence << "\n";
        // A table's first revision is compared with 0, so it must be positive. After 5, 3, 4 only
        // the 3 is reported, because the last value follows each delivery.
        if (d.rev <= lastRev[d.table])
            faults << d.table << " rev " << d.rev << " after " << lastRev[d.table] << "\n";
        lastRev[d.table] = d.rev;
    }
    size_t lost = 0;
    for (const Published &p : ledger) {
        if (p.acknowledged && !seen.count({tableNames.at(p.table), p.replId})) {
            // Counts every loss but lists the first 20, so a long outage keeps the message
            // readable.
            if (++lost <= 20)
                faults << "lost: " << tableNames.at(p.table) << " " << p.replId << " seq " << p.sequence << "\n";
        }
    }
    if (lost > 20)
        faults << "... " << lost << " lost in all\n";
    if (faults.tellp() == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.str();
}

} // namespace reliability_test
