// Speed of the demo feed against a plain libnats asynchronous JetStream
// publish (js_PublishAsync, then js_PublishAsyncComplete) of records of the
// size of the feed's order record into the same kind of stream: file
// storage, one message kept per subject, every record on a subject of its
// own.  The feed is measured twice:
//   - its market events in this process at the maximum rate
//     (DemoMarket::step, the records queued without a wait per record);
//   - the program users run, `w6feed --rate max`, as a process: its start,
//     its book refreshes and a clearing every second included, counted as
//     every record it landed in any of its streams per second of its run.
// Every side writes into one nats-server in the same run, each through a
// connection of its own, and counts the records the streams took (the
// growth of their last sequences).  The ratios are taken from the medians
// of the repetitions, which take turns; a failed or skipped side fails the
// program, and so does the market's ratio below kTarget (not in a smoke run,
// MORVA_BENCH_SMOKE, which only shows that every side runs).
//   W6BENCH_EVENTS         market events per round (default 20000)
//   W6BENCH_FEED_SECONDS   how long each w6feed process runs (default 5)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "feed/demo_market.h"
#include "feed/demo_schemes.h"
#include "feed/nats_session.h"
#include "feed/record_builder.h"
#include "support/bench_size.h"
#include "support/child_process.h"
#include "support/nats_server.h"
#include "support/ratio_report.h"
#include "w6sys.h"

namespace {

constexpr const char *kPlainStream = "PLAIN_ASYNC";
constexpr double kTarget = 0.8;

morva::test::NatsServer *server = nullptr;
uint64_t eventsPerRound = 0;
uint64_t plainPerRound = 0;
uint64_t feedSeconds = 0;

uint64_t lastSequence(jsCtx *js, const char *stream)
{
    jsStreamInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_GetStreamInfo(&info, js, stream, nullptr, &jerr) != NATS_OK)
        return 0;
    uint64_t last = info->State.LastSeq;
    jsStreamInfo_Destroy(info);
    return last;
}

// Every record the feed's streams took so far.
uint64_t feedSequences(jsCtx *js)
{
    uint64_t sum = 0;
    for (const char *stream : {w6::feed::kTradesStream, w6::feed::kBookStream, w6::feed::kLogStream})
        sum += lastSequence(js, stream);
    return sum;
}

void BM_FeedAtMaxRate(benchmark::State &state)
{
    w6::feed::NatsSession session;
    if (!session.connect(server->url(), "bench-feed")) {
        state.SkipWithError("cannot connect");
        return;
    }
    w6::feed::DemoMarket market(session.connection(), session.jetStream());
    if (market.setUp(0) != W6ERR_OK || market.open() != W6ERR_OK) {
        state.SkipWithError("cannot set up the market");
        return;
    }
    jsCtx *js = session.jetStream();
    uint64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        uint64_t before = lastSequence(js, w6::feed::kTradesStream) + lastSequence(js, w6::feed::kLogStream);
        state.ResumeTiming();
        for (uint64_t i = 0; i < eventsPerRound; ++i) {
            uint32_t code = market.step();
            if (code != W6ERR_OK && code != W6ERR_MQ_TIMEOUT) {
                state.SkipWithError("an event was refused");
                return;
            }
        }
        if (market.flush() != W6ERR_OK) {
            state.SkipWithError("the events did not land");
            return;
        }
        state.PauseTiming();
        records += lastSequence(js, w6::feed::kTradesStream) + lastSequence(js, w6::feed::kLogStream) - before;
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["records_per_second"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void BM_FeedProcessAtMaxRate(benchmark::State &state)
{
    w6::feed::NatsSession session;
    if (!session.connect(server->url(), "bench-counter")) {
        state.SkipWithError("cannot connect");
        return;
    }
    jsCtx *js = session.jetStream();
    const std::vector<std::string> args = {server->url(),       "--quiet",           "--rate",
                                           "max",               "--clear-deleted",   "1",
                                           "--duration",        std::to_string(feedSeconds)};
    uint64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        uint64_t before = feedSequences(js);
        morva::test::ChildProcess feed;
        state.ResumeTiming();
        if (!feed.start(W6FEED_PATH, args) || !feed.wait()) {
            std::fprintf(stderr, "feed_bench: w6feed failed:\n%s\n", feed.logText().c_str());
            state.SkipWithError("w6feed did not run to its end");
            return;
        }
        state.PauseTiming();
        records += feedSequences(js) - before;
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["records_per_second"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void BM_PlainPublishAsync(benchmark::State &state)
{
    w6::feed::NatsSession session;
    if (!session.connect(server->url(), "bench-plain")) {
        state.SkipWithError("cannot connect");
        return;
    }
    jsCtx *js = session.jetStream();
    const char *subjects[] = {"w6.PLAIN_ASYNC.r.>"};
    jsStreamConfig config;
    jsStreamConfig_Init(&config);
    config.Name = kPlainStream;
    config.Subjects = subjects;
    config.SubjectsLen = 1;
    config.MaxMsgsPerSubject = 1;
    config.Storage = js_FileStorage;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsStatus added = js_AddStream(nullptr, js, &config, nullptr, &jerr);
    if (added != NATS_OK && jerr != JSStreamNameExistErr) {
        state.SkipWithError("cannot create the stream");
        return;
    }
    w6::feed::RecordBuilder order(w6::feed::tradesScheme(1).tables[0]);
    std::vector<uint8_t> payload(order.message().size(), 0x5a);
    static uint64_t nextId = 1700000000000000;
    uint64_t first = lastSequence(js, kPlainStream);
    uint64_t published = 0;
    jsPubOptions complete;
    jsPubOptions_Init(&complete);
    complete.MaxWait = 60000;
    char subject[64];
    for (auto _ : state) {
        for (uint64_t i = 0; i < plainPerRound; ++i) {
            std::snprintf(subject, sizeof subject, "w6.PLAIN_ASYNC.r.0.%llu", static_cast<unsigned long long>(nextId++));
            if (js_PublishAsync(js, subject, payload.data(), static_cast<int>(payload.size()), nullptr) != NATS_OK) {
                state.SkipWithError("a publish failed");
                return;
            }
        }
        if (js_PublishAsyncComplete(js, &complete) != NATS_OK) {
            state.SkipWithError("the acknowledgements did not come");
            return;
        }
        published += plainPerRound;
    }
    if (lastSequence(js, kPlainStream) - first != published) {
        state.SkipWithError("the stream did not take every record");
        return;
    }
    state.counters["record_bytes"] = static_cast<double>(payload.size());
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(published), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FeedAtMaxRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_FeedProcessAtMaxRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlainPublishAsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    // The sides' repetitions take turns, so that a machine whose load
    // changes during the run weighs on all alike.
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    eventsPerRound = morva::bench::envCount("W6BENCH_EVENTS", 20000);
    plainPerRound = 2 * eventsPerRound;
    feedSeconds = morva::bench::envCount("W6BENCH_FEED_SECONDS", 5);
    server = new morva::test::NatsServer;
    if (!server->start()) {
        std::fprintf(stderr, "feed_bench: nats-server did not start\n");
        return 1;
    }
    morva::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    delete server;
    double market = 0;
    bool complete = reporter.ratio("market events in process at max rate / plain js_PublishAsync", "BM_FeedAtMaxRate",
                                   "BM_PlainPublishAsync", "records_per_second", "records/s", &market);
    complete = reporter.ratio("w6feed --rate max as a process / plain js_PublishAsync", "BM_FeedProcessAtMaxRate",
                              "BM_PlainPublishAsync", "records_per_second", "records/s") &&
               complete;
    if (!complete)
        return 1;
    if (!morva::bench::smokeRun() && market != 0 && market < kTarget) {
        std::fprintf(stderr, "feed_bench: FAILED: the market's events are below %.1f of the plain publish\n", kTarget);
        return 1;
    }
    return 0;
}
