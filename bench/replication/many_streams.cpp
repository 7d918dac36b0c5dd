/*
 * Fills a set of small streams and times plain ordered consumers reading them all at once. Filling
 * goes stream by stream on the caller's thread. Reading subscribes one consumer per stream, then
 * sleeps while the library's callbacks count into one locked tally that the caller checks to tell
 * finished from stalled. The tally lives on the caller's stack, so the subscriptions are drained
 * before it goes away. Consumer creations are counted apart, through an atomic fed by server
 * advisories.
 */
#include "many_streams.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "feed/datastream_writer.h"
#include "feed/record_builder.h"
#include "mq/subscription_release.h"
#include "scheme/scheme_text.h"
#include "w6sys.h"

namespace morva::bench {
namespace {

using Clock = std::chrono::steady_clock;

w6::Scheme smallScheme(const std::string &name)
{
    std::string text = "[dbscheme:" + name + "]\ntable=quotes\nlifenum=1\n[table:" + name +
                       ":quotes]\nfield=replID,i8\nfield=replRev,i8\nfield=replAct,i8\nfield=price,d16.5\n";
    w6::Scheme scheme;
    w6::schemeFromText(text, name, scheme);
    return scheme;
}

// Every reader's progress, written on the client library's threads.
struct Readers {
    std::mutex lock;
    std::condition_variable moved;
    // One slot per reader, sized before the first subscription, because callbacks index it as soon
    // as they run.
    std::vector<uint64_t> seen;
    size_t started = 0;  // readers with a first message
    size_t finished = 0; // readers with every message
    uint64_t wanted = 0;
    Clock::time_point allStarted{};
};

struct Reader {
    Readers *all;
    size_t index;
};

void onPlainMessage(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    auto *reader = static_cast<Reader *>(closure);
    natsMsg_Destroy(msg);
    Readers &all = *reader->all;
    std::lock_guard<std::mutex> guard(all.lock);
    uint64_t seen = ++all.seen[reader->index];
    // Equality counts a reader once, at its first message; with 100 readers the 100th such message
    // stamps the time.
    if (seen == 1 && ++all.started == all.seen.size())
        all.allStarted = Clock::now();
    if (seen == all.wanted && ++all.finished == all.seen.size())
        all.moved.notify_one();
}

void countCreation(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    natsMsg_Destroy(msg);
    static_cast<std::atomic<uint64_t> *>(closure)->fetch_add(1, std::memory_order_acq_rel);
}

} // namespace

std::vector<std::string> fillManyStreams(natsConnection *nc, jsCtx *js, int streams, int records)
{
    std::vector<std::string> names;
    for (int s = 0; s < streams; ++s) {
        // Room for any index: three digits are a minimum, so 7 gives MANY007 and 1000 gives
        // MANY1000.
        char name[16];
        std::snprintf(name, sizeof name, "MANY%03d", s);
        w6::feed::DatastreamWriter writer(nc, js);
        if (writer.create(smallScheme(name)) != W6ERR_OK)
            return {};
        w6::feed::RecordBuilder builder(writer.scheme().tables[0]);
        for (int r = 1; r <= records; ++r) {
            builder.clear();
            if (builder.set("replID", std::to_string(r)) != W6ERR_OK || builder.set("price", "1.5") != W6ERR_OK ||
                writer.publishRecordAsync(0, r, builder.message()) != W6ERR_OK)
                return {};
        }
        // Publishing is asynchronous, so a stream's name is kept only after this succeeds.
        if (writer.completeAsync() != W6ERR_OK)
            return {};
        names.emplace_back(name);
    }
    return names;
}

ConsumerCreations::ConsumerCreations(natsConnection *nc)
{
    natsConnection_Subscribe(&sub_, nc, "$JS.EVENT.ADVISORY.CONSUMER.CREATED.>", countCreation, &count_);
    // The flush is a round trip to the server, so the subscription is in place before the caller
    // creates consumers.
    natsConnection_Flush(nc);
}

ConsumerCreations::~ConsumerCreations()
{
    // The callback writes to count_, so the subscription has to go while that member still exists.
    w6::mq::drainAndRelease(sub_, 2000);
}

ManyReplay replayManyPlain(jsCtx *js, const std::vector<std::string> &streams, uint64_t wanted, int64_t stallMs)
{
    Readers all;
    all.seen.assign(streams.size(), 0);
    all.wanted = wanted;
    std::vector<std::unique_ptr<Reader>> readers;
    std::vector<natsSubscription *> subs;
    ManyReplay result;
    auto start = Clock::now();
    for (size_t i = 0; i < streams.size(); ++i) {
        // Allocated one by one so that the address given to the callback stays valid when the
        // vector grows.
        readers.push_back(std::make_unique<Reader>(Reader{&all, i}));
        jsSubOptions options;
        jsSubOptions_Init(&options);
        options.Stream = streams[i].c_str();
        options.Ordered = true;
        natsSubscription *sub = nullptr;
        std::string filter = "w6." + streams[i] + ".>";
        if (js_Subscribe(&sub, js, filter.c_str(), onPlainMessage, readers.back().get(), nullptr, &options,
                         nullptr) == NATS_OK)
            subs.push_back(sub);
    }
    {
        std::unique_lock<std::mutex> guard(all.lock);
        size_t before = 0;
        uint64_t total = 0;
        // Waits while the readers move on; a stall ends it short.
        do {
            before = all.finished;
            uint64_t seenBefore = total;
            // Only the last reader to finish wakes this early, so progress is judged once per
            // window. With 10 s windows and the last message at 12 s, the check at 20 s still sees
            // a change and the one at 30 s gives up.
            all.moved.wait_for(guard, std::chrono::milliseconds(stallMs),
                               [&] { return all.finished == all.seen.size(); });
            total = 0;
            for (uint64_t seen : all.seen)
                total += seen;
            if (total == seenBefore && all.finished == before)
                break;
        } while (all.finished != all.seen.size());
        result.complete = subs.size() == streams.size() && all.finished == all.seen.size();
        result.messages = total;
        if (all.started == all.seen.size())
            result.openMs = std::chrono::duration<double, std::milli>(all.allStarted - start).count();
    }
    // Done after the lock is released, since callbacks still running need it.
    for (natsSubscription *sub : subs)
        w6::mq::drainAndRelease(sub, 2000);
    return result;
}

} // namespace morva::bench
