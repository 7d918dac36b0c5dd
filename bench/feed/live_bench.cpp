// End to end under live load: the demo feed (w6feed, a process of its own)
// at its maximum rate into DEMO_TRADES, and one replication listener of
// Glintor's own (TGuiListener, its tables' record lists behind it, no
// window shown) pumped through mv_conn_process the way Glintor's main
// window does.  Reports the records delivered per second, the lag from
// publish to callback in records and in milliseconds (p50/p99), and the
// client's CPU time per record; fails when the lag grows over the run or
// the memory grows beyond what the rows held explain.
//
// The publish moment of a revision is taken from a sampler that asks the
// router for the stream's last sequence every 5 ms: a revision counts as
// published at the first sample that reaches it, so the lag in
// milliseconds is low by up to a sampling step.  The lag in records is the
// stream's last sequence minus the revision last delivered, once per
// sample.  W6BENCH_SECONDS sets the run (default 20 s).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "feed/demo_schemes.h"
#include "feed/nats_session.h"
#include "gateobjects/morvaconnection.h"
#include "glintormain/guilistener.h"
#include "glintormain/objectnode.h"
#include "glintortable/tableform.h"
#include "support/feed_process.h"
#include "support/nats_server.h"
#include "support/resident_memory.h"

namespace {

using namespace glintor;
using Clock = std::chrono::steady_clock;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QApplication &application()
{
    static int argc = 1;
    static char name[] = "live_bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto *app = new QApplication(argc, argv);
    return *app;
}

// The stream's last sequence over time.
class Sampler {
public:
    struct Sample {
        Clock::time_point at;
        uint64_t last;
        int64_t delivered; // the revision delivered last at that moment
    };

    bool start(const std::string &url, const std::atomic<int64_t> &delivered)
    {
        if (!session_.connect(url, "live-bench-sampler"))
            return false;
        thread_ = std::thread([this, &delivered] {
            while (!stop_) {
                jsStreamInfo *info = nullptr;
                jsErrCode jerr = static_cast<jsErrCode>(0);
                if (js_GetStreamInfo(&info, session_.jetStream(), w6::feed::kTradesStream, nullptr, &jerr) == NATS_OK) {
                    std::lock_guard<std::mutex> guard(lock_);
                    samples_.push_back({Clock::now(), info->State.LastSeq, delivered.load()});
                }
                jsStreamInfo_Destroy(info);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        return true;
    }
    std::vector<Sample> stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        std::lock_guard<std::mutex> guard(lock_);
        return samples_;
    }

private:
    w6::feed::NatsSession session_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Sample> samples_;
};

// Glintor's listener, noting when each record came.
class TimedListener : public TGuiListener {
public:
    struct Delivery {
        Clock::time_point at;
        int64_t revision;
    };
    static constexpr uint64_t kEvery = 8; // one delivery in this many is kept

    TimedListener(tMorvaConnection *connection, QTreeWidget *tree, QTreeWidgetItem *node, size_t capacity)
        : TGuiListener(connection, nullptr, tree, node, "", std::string("w6repl://") + w6::feed::kTradesStream)
    {
        deliveries.assign(capacity, Delivery{}); // touched now: no growth during the run
    }

    void HandleMessage(const mv_msg_t &message) override
    {
        TGuiListener::HandleMessage(message);
        if (message.type == MV_MSG_REPL_ONLINE)
            online = true;
        if (message.type != MV_MSG_REPLDATA)
            return;
        int64_t revision = reinterpret_cast<const mv_msg_repldata_t &>(message).rev;
        delivered = revision;
        if (records++ % kEvery == 0 && kept < deliveries.size())
            deliveries[kept++] = {Clock::now(), revision};
    }

    size_t rowBytes() const
    {
        size_t bytes = 0;
        for (size_t i = 0; Table(i) != nullptr; ++i)
            bytes += Table(i)->Records().Count() * (Table(i)->Records().DataSize() + Table(i)->Records().FieldCount());
        return bytes;
    }

    std::atomic<int64_t> delivered{0};
    uint64_t records = 0;
    bool online = false;
    std::vector<Delivery> deliveries;
    size_t kept = 0;
};

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

double meanLag(const std::vector<Sampler::Sample> &samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i].last) - static_cast<double>(samples[i].delivered);
    return to > from ? sum / static_cast<double>(to - from) : 0;
}

void BM_FeedAtMaxRateIntoGlintorsList(benchmark::State &state)
{
    const char *seconds = std::getenv("W6BENCH_SECONDS");
    const double runSeconds = seconds != nullptr ? std::atof(seconds) : 20;
    morva::test::NatsServer server;
    morva::test::FeedProcess feed;
    if (!server.start() || !feed.start(W6FEED_PATH, server.url(), {"--rate", "max", "--quiet"}) ||
        !feed.waitServing()) {
        state.SkipWithError("the router or the feed did not start");
        return;
    }
    application();
    setenv("W6_LOG_DIR", ("/tmp/live_bench_logs_" + std::to_string(getpid())).c_str(), 1);
    mv_env_open("subsystems=mq,replclient");
    std::string url = "w6tcp://127.0.0.1:" + std::to_string(server.port()) + ";app_name=live_bench;timeout=20000";
    auto connection = std::make_unique<tMorvaConnection>(url);
    auto *tree = new QTreeWidget;
    auto *node = new TObjectNode(QString::fromStdString(url), 1);
    tree->addTopLevelItem(node);
    auto owned = std::make_unique<TimedListener>(connection.get(), tree, node,
                                                 static_cast<size_t>(runSeconds * 200000 / TimedListener::kEvery));
    TimedListener *listener = owned.get();
    node->SetObject(std::move(owned));
    Sampler sampler;
    if (connection->Open("") != MV_ERR_OK || !sampler.start(server.url(), listener->delivered)) {
        state.SkipWithError("cannot open the connection");
        return;
    }

    double rssAtQuarter = 0, rssAtEnd = 0, cpu = 0;
    size_t rowsAtQuarter = 0, rowsAtEnd = 0;
    uint64_t records = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(runSeconds));
        bool quarterTaken = false;
        double cpuAtStart = cpuSeconds();
        while (Clock::now() < end) {
            // As Glintor's main window: the connection for a while, then the
            // listener's own step (its open, and the tables' update).
            TStepAction action = saNone;
            Clock::time_point tick = Clock::now();
            uint32_t result = MV_ERR_OK;
            while (result == MV_ERR_OK && Clock::now() - tick < std::chrono::milliseconds(20))
                result = connection->Step(0, action);
            RethrowCallbackError();
            listener->Step(0, action);
            RethrowCallbackError();
            if (result == MV_ERR_TIMEOUT)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!quarterTaken && Clock::now() - start > (end - start) / 4) {
                quarterTaken = true;
                rssAtQuarter = morva::bench::residentMegabytes();
                rowsAtQuarter = listener->rowBytes();
            }
        }
        cpu = cpuSeconds() - cpuAtStart;
        rssAtEnd = morva::bench::residentMegabytes();
        rowsAtEnd = listener->rowBytes();
        records = listener->records;
    }
    std::vector<Sampler::Sample> samples = sampler.stop();
    feed.stop();
    listener->Close();

    // Lag in milliseconds: delivery moment minus the first sample that
    // reached the revision.
    std::vector<double> lagMs, lagRecords;
    size_t s = 0;
    for (size_t i = 0; i < listener->kept; ++i) {
        const TimedListener::Delivery &d = listener->deliveries[i];
        while (s < samples.size() && static_cast<int64_t>(samples[s].last) < d.revision)
            ++s;
        if (s < samples.size() && samples[s].at <= d.at)
            lagMs.push_back(std::chrono::duration<double, std::milli>(d.at - samples[s].at).count());
    }
    for (const Sampler::Sample &sample : samples)
        lagRecords.push_back(static_cast<double>(sample.last) - static_cast<double>(sample.delivered));
    size_t q = samples.size() / 4;
    double lagEarly = meanLag(samples, q, 2 * q), lagLate = meanLag(samples, samples.size() - q, samples.size());
    double rate = static_cast<double>(records) / runSeconds;
    double rowsMb = static_cast<double>(rowsAtEnd - rowsAtQuarter) / (1024.0 * 1024.0);

    state.counters["records_per_second"] = rate;
    state.counters["lag_ms_p50"] = percentile(lagMs, 0.5);
    state.counters["lag_ms_p99"] = percentile(lagMs, 0.99);
    state.counters["lag_records_p50"] = percentile(lagRecords, 0.5);
    state.counters["lag_records_p99"] = percentile(lagRecords, 0.99);
    state.counters["cpu_us_per_record"] = records != 0 ? cpu * 1e6 / static_cast<double>(records) : 0;
    state.counters["rss_mb_growth"] = rssAtEnd - rssAtQuarter;
    state.counters["rows_mb_growth"] = rowsMb;
    std::printf("lag 2nd quarter %.0f records, 4th quarter %.0f records; RSS %.1f -> %.1f MiB, rows +%.1f MiB\n",
                lagEarly, lagLate, rssAtQuarter, rssAtEnd, rowsMb);
    if (records == 0 || !listener->online || lagMs.empty())
        state.SkipWithError("the listener got nothing or never went online");
    else if (lagLate > lagEarly + rate + 0.02 * rate * runSeconds / 2)
        state.SkipWithError("the client falls behind the feed: the lag grows");
    else if (rssAtEnd - rssAtQuarter > 16 + 4 * rowsMb)
        state.SkipWithError("the memory grows beyond the rows held");
    node->SetObject(nullptr);
    delete tree;
    connection.reset();
    mv_env_close();
}

BENCHMARK(BM_FeedAtMaxRateIntoGlintorsList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Fails the program on a failed run.
class FailingReporter : public benchmark::ConsoleReporter {
public:
    bool failed = false;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            failed = failed || run.error_occurred;
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    FailingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.failed)
        std::fprintf(stderr, "live_bench: FAILED\n");
    return reporter.failed ? 1 : 0;
}
