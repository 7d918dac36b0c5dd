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
// program, and so does either feed's ratio below kTarget (not in a smoke
// run, MORVA_BENCH_SMOKE, which only shows that every side runs).
// The process's rate counts from its first market event (after its set-up)
// to its end, which comes after its last acknowledgement.  A longer run of
// it gives the records landed in each second: their 1st percentile and
// median, and every second's count.
//   W6BENCH_EVENTS            market events per round (default 20000)
//   W6BENCH_FEED_SECONDS      how long each w6feed process runs (default 5)
//   W6BENCH_PROFILE_SECONDS   how long the per-second run lasts (default 60)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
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
uint64_t profileSeconds = 0;

using Clock = std::chrono::steady_clock;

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

std::vector<std::string> feedArgs(uint64_t seconds)
{
    return {server->url(), "--quiet", "--rate", "max", "--clear-deleted", "1", "--duration", std::to_string(seconds)};
}

// Starts w6feed and waits until its market runs: its set-up is not part of
// its rate, which counts from its first market event.
bool startFeed(morva::test::ChildProcess &feed, uint64_t seconds)
{
    if (!feed.start(W6FEED_PATH, feedArgs(seconds)))
        return false;
    auto giveUp = Clock::now() + std::chrono::seconds(60);
    while (feed.logText().find("serving") == std::string::npos) {
        if (Clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void BM_FeedProcessAtMaxRate(benchmark::State &state)
{
    w6::feed::NatsSession session;
    if (!session.connect(server->url(), "bench-counter")) {
        state.SkipWithError("cannot connect");
        return;
    }
    jsCtx *js = session.jetStream();
    uint64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        morva::test::ChildProcess feed;
        bool started = startFeed(feed, feedSeconds);
        uint64_t before = feedSequences(js);
        state.ResumeTiming();
        // Its end comes after its last acknowledgement: it flushes first.
        if (!started || !feed.wait()) {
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

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// The feed's steadiness: the records it lands in each second of a long run,
// their 1st percentile and median.  A book refresh or a clearing that held
// the events up would show as a slow second.
void BM_FeedProcessPerSecond(benchmark::State &state)
{
    w6::feed::NatsSession session;
    if (!session.connect(server->url(), "bench-profile")) {
        state.SkipWithError("cannot connect");
        return;
    }
    jsCtx *js = session.jetStream();
    std::vector<double> perSecond;
    for (auto _ : state) {
        morva::test::ChildProcess feed;
        if (!startFeed(feed, profileSeconds)) {
            std::fprintf(stderr, "feed_bench: w6feed failed:\n%s\n", feed.logText().c_str());
            state.SkipWithError("w6feed did not start");
            return;
        }
        uint64_t last = feedSequences(js);
        Clock::time_point tick = Clock::now();
        for (uint64_t second = 0; second < profileSeconds; ++second) {
            tick += std::chrono::seconds(1);
            std::this_thread::sleep_until(tick);
            uint64_t now = feedSequences(js);
            perSecond.push_back(static_cast<double>(now - last));
            last = now;
        }
        if (!feed.wait()) {
            std::fprintf(stderr, "feed_bench: w6feed failed:\n%s\n", feed.logText().c_str());
            state.SkipWithError("w6feed did not run to its end");
            return;
        }
    }
    std::printf("w6feed records per second:");
    for (double count : perSecond)
        std::printf(" %.0f", count);
    std::printf("\n");
    state.counters["p1_records_per_second"] = percentile(perSecond, 0.01);
    state.counters["p50_records_per_second"] = percentile(perSecond, 0.5);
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
BENCHMARK(BM_FeedProcessPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
    profileSeconds = std::max<uint64_t>(1, morva::bench::envCount("W6BENCH_PROFILE_SECONDS", 60));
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
    double process = 0;
    complete = reporter.ratio("w6feed --rate max as a process / plain js_PublishAsync", "BM_FeedProcessAtMaxRate",
                              "BM_PlainPublishAsync", "records_per_second", "records/s", &process) &&
               complete;
    if (!complete)
        return 1;
    bool fast = true;
    for (auto [what, ratio] : {std::pair{"the market's events", market}, std::pair{"the w6feed process", process}}) {
        if (!morva::bench::smokeRun() && ratio != 0 && ratio < kTarget) {
            std::fprintf(stderr, "feed_bench: FAILED: %s are below %.1f of the plain publish\n", what, kTarget);
            fast = false;
        }
    }
    return fast ? 0 : 1;
}
