// Speed of a "w6repl" listener replaying DEMO_TRADES through mv_conn_process
// into a client callback, against the fastest of three plain libnats
// consumers of the same stream in the same run: the library's ordered push
// consumer with a callback, the same read synchronously with
// natsSubscription_NextMsg, and a pull consumer fetching in batches; each
// copies every record's bytes out as the listener does.  Each side counts what it
// received itself and fails unless it received every message of the
// stream.  The stream is filled by the demo feed's own preload;
// W6BENCH_RECORDS sets its size (default 1000000).  The resident set is
// sampled at a tenth of the replay and at its end: the listener keeps
// nothing per record, so the two must not drift apart with the size (the
// run fails beyond kDriftMegabytes).  The connection allows the router 20 s
// for its stream requests: a replay start on a stream of a million records
// takes longer than the default 2 s on a loaded machine.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "feed/demo_schemes.h"
#include "feed/nats_session.h"
#include "morva.h"
#include "many_streams.h"
#include "support/bench_size.h"
#include "support/nats_server.h"
#include "support/peak_memory.h"
#include "support/plain_replay.h"
#include "support/preloaded_trades.h"
#include "support/ratio_report.h"
#include "support/resident_memory.h"
#include "support/thread_switches.h"
#include "w6sys.h"

namespace {

struct Router {
    morva::test::NatsServer server;
    w6::feed::NatsSession session;
    uint64_t messages = 0; // everything the stream holds (records and its scheme message)
    uint64_t records = 0;
    mv_conn_t *conn = nullptr;
    std::vector<std::string> many; // the streams read all at once
    uint64_t manyRecords = 0;      // in each of them
};

Router *router = nullptr;
// What the listener may grow by between a tenth of the replay and its end:
// the queue in front of the pumping thread, not the records.
constexpr double kDriftMegabytes = 64;

bool setUp()
{
    router = new Router;
    uint64_t wanted = morva::bench::envCount("W6BENCH_RECORDS", 1000000);
    if (!router->server.start() || !router->session.connect(router->server.url(), "bench-writer"))
        return false;
    if (!morva::bench::preloadTrades(router->session.connection(), router->session.jetStream(), wanted,
                                     router->messages))
        return false;
    auto streams = static_cast<int>(morva::bench::envCount("W6BENCH_DATASTREAMS", 100));
    router->manyRecords = morva::bench::envCount("W6BENCH_DATASTREAM_RECORDS", 30000);
    router->many = morva::bench::fillManyStreams(router->session.connection(), router->session.jetStream(), streams,
                                                 static_cast<int>(router->manyRecords));
    if (router->many.size() != static_cast<size_t>(streams))
        return false;

    std::string logs = std::string("/tmp/replication_bench_logs_") + std::to_string(getpid());
    setenv("W6_LOG_DIR", logs.c_str(), 1);
    std::string url = "w6tcp://127.0.0.1:" + std::to_string(router->server.port()) + ";app_name=bench;timeout=20000";
    if (mv_env_open("subsystems=mq,replclient") != MV_ERR_OK || mv_conn_new(url.c_str(), &router->conn) != MV_ERR_OK ||
        mv_conn_open(router->conn, nullptr) != MV_ERR_OK)
        return false;
    return morva::test::waitUntil([] {
        uint32_t state = 0;
        mv_conn_process(router->conn, 10, 0);
        return mv_conn_getstate(router->conn, &state) == MV_ERR_OK && state == MV_STATE_ACTIVE;
    });
}

struct Replay {
    std::chrono::steady_clock::time_point firstAt{};
    uint64_t records = 0;
    uint64_t sampleAt = 0;
    double residentAtSample = 0;
    int64_t revisions = 0;
    bool online = false;
    bool closed = false;
    uint32_t closeReason = 0;
};

uint32_t countRecords(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *context)
{
    auto *replay = static_cast<Replay *>(context);
    if (msg->type == MV_MSG_REPLDATA) {
        replay->revisions += reinterpret_cast<const mv_msg_repldata_t *>(msg)->rev;
        benchmark::DoNotOptimize(msg->data);
        if (replay->records == 0)
            replay->firstAt = std::chrono::steady_clock::now();
        if (++replay->records == replay->sampleAt)
            replay->residentAtSample = morva::bench::residentMegabytes();
    } else if (msg->type == MV_MSG_REPL_ONLINE) {
        replay->online = true;
    } else if (msg->type == MV_MSG_CLOSE) {
        replay->closed = true;
        if (msg->data_size == sizeof replay->closeReason)
            std::memcpy(&replay->closeReason, msg->data, sizeof replay->closeReason);
    }
    return 0;
}

// The process's context switches since `before`, per record of one
// iteration (a run that delivered nothing counts as one record).
benchmark::Counter switchesPerRecord(uint64_t before, uint64_t records)
{
    double switches = static_cast<double>(morva::bench::contextSwitches() - before);
    return benchmark::Counter(switches / static_cast<double>(records != 0 ? records : 1),
                              benchmark::Counter::kAvgIterations);
}

void BM_ReplayThroughListener(benchmark::State &state)
{
    Replay replay;
    double residentAtEnd = 0;
    uint64_t switchesBefore = morva::bench::contextSwitches();
    for (auto _ : state) {
        replay = Replay();
        replay.sampleAt = router->messages / 10;
        mv_listener_t *listener = nullptr;
        if (mv_lsn_new(router->conn, "w6repl://DEMO_TRADES", countRecords, &replay, &listener) != MV_ERR_OK ||
            mv_lsn_open(listener, nullptr) != MV_ERR_OK) {
            state.SkipWithError("the listener did not open");
            break;
        }
        while (!replay.online && !replay.closed) {
            uint32_t code = mv_conn_process(router->conn, 100, 0);
            if (code != MV_ERR_OK && code != MV_ERR_TIMEOUT) {
                state.SkipWithError("the connection failed");
                break;
            }
        }
        if (replay.closed) {
            std::fprintf(stderr, "replication_bench: the stream closed with 0x%X after %llu records\n",
                         replay.closeReason, static_cast<unsigned long long>(replay.records));
            state.SkipWithError("the stream closed before it was online");
        }
        residentAtEnd = morva::bench::residentMegabytes();
        if (mv_lsn_close(listener) != MV_ERR_OK || mv_lsn_destroy(listener) != MV_ERR_OK)
            state.SkipWithError("the listener did not close");
        // Every message but the scheme's is a record.
        if (replay.records + 1 != router->messages) {
            std::fprintf(stderr, "replication_bench: the listener delivered %llu of %llu records\n",
                         static_cast<unsigned long long>(replay.records),
                         static_cast<unsigned long long>(router->messages - 1));
            state.SkipWithError("the listener did not deliver every record");
        }
        if (residentAtEnd - replay.residentAtSample > kDriftMegabytes) {
            std::fprintf(stderr, "replication_bench: the resident set grew from %.1f to %.1f MB\n",
                         replay.residentAtSample, residentAtEnd);
            state.SkipWithError("the listener's memory grew with the replay");
        }
        router->records = replay.records;
    }
    state.counters["records"] = static_cast<double>(replay.records);
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(replay.records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["switches_per_record"] = switchesPerRecord(switchesBefore, replay.records);
    state.counters["rss_mb_at_tenth"] = replay.residentAtSample;
    state.counters["rss_mb_at_end"] = residentAtEnd;
}

// A plain consumer: it counts the messages it received, and the rate is of
// the records among them (all but the scheme's message).
template <uint64_t (*replay)(jsCtx *, const char *, const char *, uint64_t, int64_t)>
void BM_ReplayPlain(benchmark::State &state)
{
    uint64_t received = 0;
    uint64_t switchesBefore = morva::bench::contextSwitches();
    for (auto _ : state) {
        received = replay(router->session.jetStream(), w6::feed::kTradesStream, "w6.DEMO_TRADES.>", router->messages,
                          10000);
        if (received != router->messages) {
            std::fprintf(stderr, "replication_bench: the plain consumer received %llu of %llu messages\n",
                         static_cast<unsigned long long>(received), static_cast<unsigned long long>(router->messages));
            state.SkipWithError(received == 0 ? "the plain consumer could not subscribe"
                                              : "the plain consumer did not receive every message");
            break;
        }
    }
    uint64_t records = received != 0 ? received - 1 : 0;
    state.counters["records"] = static_cast<double>(records);
    state.counters["switches_per_record"] = switchesPerRecord(switchesBefore, records);
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReplayPlainOrderedConsumer(benchmark::State &state)
{
    BM_ReplayPlain<morva::bench::replayPlain>(state);
}

// The sync reader as the other plain readers are called: without the times
// of its first and last message.
uint64_t replayPlainSyncUntimed(jsCtx *js, const char *stream, const char *filter, uint64_t wanted, int64_t stallMs)
{
    return morva::bench::replayPlainSync(js, stream, filter, wanted, stallMs);
}

void BM_ReplayPlainSyncOrderedConsumer(benchmark::State &state)
{
    BM_ReplayPlain<replayPlainSyncUntimed>(state);
}

void BM_ReplayPlainPullConsumer(benchmark::State &state)
{
    BM_ReplayPlain<morva::bench::replayPlainPull>(state);
}

// Every datastream of the many streams at once on the one connection,
// against as many plain ordered consumers on one connection: the time until
// every reader has its first record, the resident set's growth at its
// highest while all of them replay, and the consumers the server made.
void BM_ManyListeners(benchmark::State &state)
{
    double openMs = 0;
    double growth = 0;
    uint64_t creations = 0;
    for (auto _ : state) {
        morva::bench::ConsumerCreations created(router->session.connection());
        morva::bench::PeakMemory peak;
        std::vector<Replay> replays(router->many.size());
        std::vector<mv_listener_t *> listeners(router->many.size(), nullptr);
        auto start = std::chrono::steady_clock::now();
        bool opened = true;
        for (size_t i = 0; i < listeners.size() && opened; ++i) {
            std::string url = "w6repl://" + router->many[i];
            opened = mv_lsn_new(router->conn, url.c_str(), countRecords, &replays[i], &listeners[i]) == MV_ERR_OK &&
                     mv_lsn_open(listeners[i], nullptr) == MV_ERR_OK;
        }
        if (!opened)
            state.SkipWithError("a listener did not open");
        auto done = [&] {
            return std::all_of(replays.begin(), replays.end(), [](const Replay &r) { return r.online || r.closed; });
        };
        while (opened && !done()) {
            uint32_t code = mv_conn_process(router->conn, 100, 0);
            if (code != MV_ERR_OK && code != MV_ERR_TIMEOUT) {
                state.SkipWithError("the connection failed");
                break;
            }
        }
        growth = peak.stop();
        creations = created.count();
        auto lastFirst = start;
        for (const Replay &replay : replays) {
            if (opened && replay.records != router->manyRecords) {
                std::fprintf(stderr, "replication_bench: a listener delivered %llu of %llu records (closed: 0x%X)\n",
                             static_cast<unsigned long long>(replay.records),
                             static_cast<unsigned long long>(router->manyRecords), replay.closeReason);
                state.SkipWithError("a listener did not deliver every record");
                break;
            }
            lastFirst = std::max(lastFirst, replay.firstAt);
        }
        openMs = std::chrono::duration<double, std::milli>(lastFirst - start).count();
        for (mv_listener_t *listener : listeners) {
            if (listener != nullptr && (mv_lsn_close(listener) != MV_ERR_OK || mv_lsn_destroy(listener) != MV_ERR_OK))
                state.SkipWithError("a listener did not close");
        }
    }
    state.counters["datastreams"] = static_cast<double>(router->many.size());
    state.counters["open_ms"] = openMs;
    state.counters["rss_growth_mb"] = growth;
    state.counters["consumer_creations"] = static_cast<double>(creations);
}

void BM_ManyPlainConsumers(benchmark::State &state)
{
    morva::bench::ManyReplay replay;
    double growth = 0;
    for (auto _ : state) {
        morva::bench::PeakMemory peak;
        // Each stream holds its scheme message too.
        replay = morva::bench::replayManyPlain(router->session.jetStream(), router->many, router->manyRecords + 1);
        growth = peak.stop();
        if (!replay.complete)
            state.SkipWithError("a plain consumer did not receive every message");
    }
    state.counters["datastreams"] = static_cast<double>(router->many.size());
    state.counters["open_ms"] = replay.openMs;
    state.counters["rss_growth_mb"] = growth;
}

BENCHMARK(BM_ReplayThroughListener)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplayPlainOrderedConsumer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplayPlainSyncOrderedConsumer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplayPlainPullConsumer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_ManyPlainConsumers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ManyListeners)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "replication_bench: could not set up the router and the stream\n");
        return 1;
    }
    morva::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::string what = "replay of " + std::to_string(router->records) + " records";
    // The fastest plain consumer is the one to beat.
    bool complete = reporter.ratioToFastest(
        what.c_str(), "BM_ReplayThroughListener",
        {"BM_ReplayPlainOrderedConsumer", "BM_ReplayPlainSyncOrderedConsumer", "BM_ReplayPlainPullConsumer"},
        "records_per_second", "records/s");
    // Times and memory: below 1.0 is better than the plain consumers.
    std::string many = std::to_string(router->many.size()) + " datastreams of " +
                       std::to_string(router->manyRecords) + " records";
    complete = reporter.ratio((many + ", open").c_str(), "BM_ManyListeners", "BM_ManyPlainConsumers", "open_ms",
                              "ms") && complete;
    // A tiny run may grow by less than a page on either side: that is a
    // measurement below what can be told apart, not a side that gave nothing.
    double oursGrowth = 0, plainGrowth = 0;
    std::string why;
    if (reporter.value("BM_ManyListeners", "rss_growth_mb", oursGrowth, why) &&
        reporter.value("BM_ManyPlainConsumers", "rss_growth_mb", plainGrowth, why) &&
        (oursGrowth == 0 || plainGrowth == 0))
        std::printf("%s, memory growth: %.1f MB ours, %.1f plain, too little to compare\n", many.c_str(), oursGrowth,
                    plainGrowth);
    else
        complete = reporter.ratio((many + ", memory growth").c_str(), "BM_ManyListeners", "BM_ManyPlainConsumers",
                                  "rss_growth_mb", "MB") && complete;
    mv_conn_close(router->conn);
    mv_conn_destroy(router->conn);
    mv_env_close();
    delete router;
    return complete ? 0 : 1;
}
