// Fan-out: 1, 4 and 16 reader processes replay the same stream at once,
// through the library's listener or through plain synchronous ordered
// consumers (natsSubscription_NextMsg), one kind at a time, on one
// nats-server.  Each run gives the aggregate rate (every reader's records
// over the time from the start of the processes to the last record of the
// last one), the time to the first record (median and slowest reader,
// process start included for both kinds alike) and the consumers the
// server created meanwhile, counted from its creation advisories: a reader
// that drops its consumer and makes a new one shows there.
//   W6BENCH_FANOUT_RECORDS   records in the stream (default 1000000)
// A reader that misses records, or a side that did not run, fails the
// program.  The goal, aggregate at least 0.9 of the plain readers' and the
// first record no later, is reported, not enforced: a shared machine's
// load swings more than that between the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "feed/demo_schemes.h"
#include "feed/nats_session.h"
#include "support/bench_size.h"
#include "support/child_process.h"
#include "support/nats_server.h"
#include "support/preloaded_trades.h"
#include "support/ratio_report.h"
#include "w6sys.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReaderCounts[] = {1, 4, 16};
constexpr const char *kKinds[] = {"listener", "plain"};

struct Router {
    morva::test::NatsServer server;
    w6::feed::NatsSession session;
    uint64_t messages = 0; // everything the stream holds: its scheme message and its records
};

Router *router = nullptr;

struct Outcome {
    double recordsPerSecond = 0;
    double firstMedianSeconds = 0;
    double firstSlowestSeconds = 0;
    uint64_t creations = 0;
};
// By kind, then by the number of readers.
std::map<std::string, std::map<int, Outcome>> outcomes;

bool setUp()
{
    router = new Router;
    uint64_t wanted = morva::bench::envCount("W6BENCH_FANOUT_RECORDS", 1000000);
    if (!router->server.start() || !router->session.connect(router->server.url(), "bench-writer"))
        return false;
    if (!morva::bench::preloadTrades(router->session.connection(), router->session.jetStream(), wanted,
                                     router->messages))
        return false;
    return true;
}

void countCreation(natsConnection *, natsSubscription *, natsMsg *msg, void *closure)
{
    ++*static_cast<std::atomic<uint64_t> *>(closure);
    natsMsg_Destroy(msg);
}

struct Reader {
    long long first = 0;
    long long last = 0;
    unsigned long long records = 0;
};

bool readerResult(const std::string &log, Reader &reader)
{
    size_t at = log.rfind("first ");
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at, "first %lld last %lld records %llu", &reader.first, &reader.last,
                       &reader.records) == 3;
}

double secondsSince(Clock::time_point start, long long at)
{
    auto since = std::chrono::nanoseconds(at) - start.time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void BM_Fanout(benchmark::State &state, const char *kind, int readers)
{
    std::atomic<uint64_t> creations{0};
    natsSubscription *advisories = nullptr;
    std::string subject = std::string("$JS.EVENT.ADVISORY.CONSUMER.CREATED.") + w6::feed::kTradesStream + ".>";
    if (natsConnection_Subscribe(&advisories, router->session.connection(), subject.c_str(), countCreation,
                                 &creations) != NATS_OK) {
        state.SkipWithError("cannot count the consumer creations");
        return;
    }
    natsConnection_Flush(router->session.connection());
    const std::vector<std::string> args = {kind, std::to_string(router->server.port()), w6::feed::kTradesStream,
                                           std::to_string(router->messages)};
    Outcome outcome;
    for (auto _ : state) {
        std::vector<std::unique_ptr<morva::test::ChildProcess>> processes;
        Clock::time_point start = Clock::now();
        for (int i = 0; i < readers; ++i) {
            processes.push_back(std::make_unique<morva::test::ChildProcess>());
            if (!processes.back()->start(FANOUT_CLIENT_PATH, args)) {
                state.SkipWithError("a reader did not start");
                break;
            }
        }
        uint64_t records = 0;
        double end = 0;
        std::vector<double> firsts;
        for (auto &process : processes) {
            bool ended = process->wait();
            Reader reader;
            if (!ended || !readerResult(process->logText(), reader)) {
                std::fprintf(stderr, "fanout_bench: a %s reader failed:\n%s\n", kind, process->logText().c_str());
                state.SkipWithError("a reader did not receive every record");
                continue;
            }
            records += reader.records;
            end = std::max(end, secondsSince(start, reader.last));
            firsts.push_back(secondsSince(start, reader.first));
        }
        if (firsts.empty() || end <= 0)
            break;
        std::sort(firsts.begin(), firsts.end());
        outcome.recordsPerSecond = static_cast<double>(records) / end;
        outcome.firstMedianSeconds = firsts[firsts.size() / 2];
        outcome.firstSlowestSeconds = firsts.back();
        state.SetIterationTime(end);
    }
    // Advisories still on their way.
    natsConnection_Flush(router->session.connection());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    natsSubscription_Unsubscribe(advisories);
    natsSubscription_Destroy(advisories);
    outcome.creations = creations;
    outcomes[kind][readers] = outcome;
    state.counters["records_per_second"] = outcome.recordsPerSecond;
    state.counters["first_record_s"] = outcome.firstMedianSeconds;
    state.counters["first_record_slowest_s"] = outcome.firstSlowestSeconds;
    state.counters["consumer_creations"] = static_cast<double>(outcome.creations);
}

std::string runName(const char *kind, int readers)
{
    return std::string("BM_Fanout_") + kind + "_x" + std::to_string(readers);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "fanout_bench: could not set up the router and the stream\n");
        return 1;
    }
    for (int readers : kReaderCounts) {
        for (const char *kind : kKinds) {
            benchmark::RegisterBenchmark(runName(kind, readers).c_str(), BM_Fanout, kind, readers)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1);
        }
    }
    morva::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool complete = true;
    std::printf("\n%llu records; per reader count: aggregate records/s, first record median/slowest (s), "
                "consumer creations\n",
                static_cast<unsigned long long>(router->messages - 1));
    for (int readers : kReaderCounts) {
        std::string what = "fan-out to " + std::to_string(readers) + " processes, listener / plain sync ordered";
        if (!reporter.ratio(what.c_str(), runName("listener", readers), runName("plain", readers),
                            "records_per_second", "records/s")) {
            complete = false;
            continue;
        }
        const Outcome &ours = outcomes["listener"][readers];
        const Outcome &plain = outcomes["plain"][readers];
        std::printf("  %2d: listener %.0f, %.2f/%.2f s, %llu | plain %.0f, %.2f/%.2f s, %llu\n", readers,
                    ours.recordsPerSecond, ours.firstMedianSeconds, ours.firstSlowestSeconds,
                    static_cast<unsigned long long>(ours.creations), plain.recordsPerSecond,
                    plain.firstMedianSeconds, plain.firstSlowestSeconds,
                    static_cast<unsigned long long>(plain.creations));
    }
    delete router;
    return complete ? 0 : 1;
}
