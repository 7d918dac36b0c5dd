// Speed of the demo feed's market events written at its maximum rate
// (DemoMarket::step, the records queued without a wait per record), against
// a plain libnats asynchronous JetStream publish (js_PublishAsync, then
// js_PublishAsyncComplete) of records of the size of the feed's order
// record into the same kind of stream: file storage, one message kept per
// subject, every record on a subject of its own.  Both sides write into one
// nats-server in the same run, each through a connection of its own, and
// count the records that the stream took: the feed the growth of its trades
// stream and its order log, the plain side that of its stream.  The ratio
// is taken from the medians of the repetitions, which take turns; a failed
// or skipped side fails the program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "feed/demo_market.h"
#include "feed/demo_schemes.h"
#include "feed/nats_session.h"
#include "feed/record_builder.h"
#include "support/nats_server.h"
#include "w6sys.h"

namespace {

constexpr uint64_t kEventsPerRound = 20000;
constexpr uint64_t kPlainPerRound = 40000;
constexpr const char *kPlainStream = "PLAIN_ASYNC";
constexpr double kTarget = 0.8;

morva::test::NatsServer *server = nullptr;
std::vector<double> feedRates, plainRates;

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
        for (uint64_t i = 0; i < kEventsPerRound; ++i) {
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
        for (uint64_t i = 0; i < kPlainPerRound; ++i) {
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
        published += kPlainPerRound;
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
BENCHMARK(BM_PlainPublishAsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

// Collects the rate of every repetition (not the aggregate rows) and notes
// a failed one.
class RateReporter : public benchmark::ConsoleReporter {
public:
    bool failed = false;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            auto it = run.counters.find("records_per_second");
            if (run.error_occurred || it == run.counters.end()) {
                failed = true;
                continue;
            }
            bool feed = run.benchmark_name().find("Feed") != std::string::npos;
            (feed ? feedRates : plainRates).push_back(static_cast<double>(it->second));
        }
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The two sides' repetitions take turns, so that a machine whose load
    // changes during the run weighs on both alike.
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    server = new morva::test::NatsServer;
    if (!server->start()) {
        std::fprintf(stderr, "feed_bench: nats-server did not start\n");
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    delete server;
    if (reporter.failed || feedRates.empty() || plainRates.empty()) {
        std::fprintf(stderr, "feed_bench: FAILED: a side failed or did not run, no ratio\n");
        return 1;
    }
    double feed = median(feedRates), plain = median(plainRates);
    std::printf("feed at max rate %.0f records/s, plain js_PublishAsync %.0f records/s, ratio %.2f (target %.1f)\n",
                feed, plain, feed / plain, kTarget);
    if (feed / plain < kTarget) {
        std::fprintf(stderr, "feed_bench: FAILED: the feed is below %.1f of the plain publish\n", kTarget);
        return 1;
    }
    return 0;
}
