// What a cluster costs: the same work through one nats-server (the stream
// with 1 replica) and through a 3-node cluster (3 replicas), in one run:
//  - replay: a datastream reads the whole stream (snapshot only) through
//    W6MQGetMsg + W6ReplProcessMessage;
//  - live: a writer publishes records asynchronously while an online-only
//    datastream receives them; the rate is records received per second
//    from the first write to the last record in the callback.
// The ratios cluster / one node are printed after the runs.
// W6BENCH_RECORDS sets the replayed stream's size (default 200000),
// W6BENCH_LIVE_RECORDS the records written live (default 50000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "feed/datastream_writer.h"
#include "feed/nats_session.h"
#include "feed/record_builder.h"
#include "scheme/scheme_text.h"
#include "support/bench_size.h"
#include "support/nats_cluster.h"
#include "support/nats_server.h"
#include "support/ratio_report.h"
#include "w6repl.h"
#include "w6sys.h"

namespace {

// Two sites stand side by side, one on a single server and one on a cluster, and the same replay
// and live routines drive both. main sets the record counts and the site pointers first, because
// the benchmark functions take everything from these globals. Starting a site fills its replay
// stream and leaves its live stream empty. Each iteration then opens a fresh datastream and pumps
// the site's connection until the callback's Count shows that the run is over, and a final
// comparison of counts decides whether the run was valid.
constexpr const char *kReplayStream = "REPLAY";
constexpr const char *kLiveStream = "LIVE";

// The scheme carries the stream's own name, so one text serves both streams. replID must stay the
// first field: write sets the id at position 0.
w6::Scheme quotesScheme(const std::string &name)
{
    const std::string text = "[dbscheme:" + name + "]\ntable=quotes\nlifenum=1\n[table:" + name +
                             ":quotes]\nfield=replID,i8\nfield=replRev,i8\nfield=replAct,i8\n"
                             "field=price,d16.5\nfield=qty,i4\nfield=isin,c12\n";
    w6::Scheme scheme;
    w6::schemeFromText(text, name, scheme);
    return scheme;
}

// One router, a node or a cluster: a writer session and a platform
// connection that prefers the first node.
struct Site {
    // main sets exactly one of server and cluster before start, which tests cluster first and
    // otherwise dereferences server.
    std::unique_ptr<morva::test::NatsServer> server;
    std::unique_ptr<morva::test::NatsCluster> cluster;
    int replicas = 1;
    w6::feed::NatsSession session;
    W6HCONN conn = nullptr;
    // Kept for the whole run because every live iteration publishes through it. Declared after
    // session, whose connection it was built on, so it is destroyed first.
    std::unique_ptr<w6::feed::DatastreamWriter> live;

    // Brings the site up in dependency order (router, writer session, platform connection,
    // streams) and gives up at the first step that fails.
    bool start(uint64_t records)
    {
        std::string urls;
        std::string connect;
        if (cluster) {
            if (!cluster->start())
                return false;
            urls = cluster->urls();
            connect = "appName=bench;host=127.0.0.1;port=" + std::to_string(cluster->node(0).port()) +
                      ";timeout=5000;servers=" + cluster->addresses();
        } else {
            if (!server->start())
                return false;
            urls = server->url();
            connect = server->connectString("bench");
        }
        if (!session.connect(urls, "bench-writer") || W6MQCreateConnection(&conn) != W6ERR_OK ||
            W6MQConnectEx2(conn, connect.c_str(), 0) != W6ERR_OK)
            return false;
        // A successful connect call is not taken as proof of a usable link. The status must equal
        // exactly these two flags together; one of them alone keeps the wait going.
        if (!morva::test::waitUntil([&] {
                uint32_t status = 0;
                W6MQGetStatus(conn, &status);
                return status == (W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP);
            }))
            return false;
        w6::feed::DatastreamWriter::Options options;
        options.replicas = replicas;
        w6::feed::DatastreamWriter replay(session.connection(), session.jetStream());
        live = std::make_unique<w6::feed::DatastreamWriter>(session.connection(), session.jetStream());
        // The replay stream gets ids 1 to `records`, and its publishes are completed before any
        // benchmark can read it. The live stream is only created here; its records come during the
        // live runs.
        return replay.create(quotesScheme(kReplayStream), options) == W6ERR_OK && write(replay, 1, records) &&
               live->create(quotesScheme(kLiveStream), options) == W6ERR_OK;
    }

    // Records with ids from `first`, published without waiting for each.
    static bool write(w6::feed::DatastreamWriter &writer, uint64_t first, uint64_t count)
    {
        // One builder serves the whole batch: the constant fields are set once and only the id
        // changes in the loop.
        w6::feed::RecordBuilder builder(writer.scheme().tables[0]);
        builder.set("price", "101.25");
        builder.set("qty", "10");
        builder.set("isin", "DEMO00000001");
        // The range is half open: first 50001 with count 50000 publishes ids 50001 to 100000.
        for (uint64_t i = first; i < first + count; ++i) {
            builder.setInt64At(0, static_cast<int64_t>(i));
            if (writer.publishRecordAsync(0, static_cast<int64_t>(i), builder.message()) != W6ERR_OK)
                return false;
        }
        // The loop only queues records, so success also needs completeAsync to settle what is
        // still outstanding.
        return writer.completeAsync(600000) == W6ERR_OK;
    }
};

Site *oneNode = nullptr;
Site *threeNodes = nullptr;
uint64_t replayRecords = 0;
uint64_t liveRecords = 0;

// Lives on the stack of one iteration: the callback fills it through its context pointer, and the
// pump's condition reads it.
struct Count {
    uint64_t records = 0;
    bool online = false;
    bool done = false;
};

uint32_t count(W6HRECORD record, uint32_t, W6HMSG msg, void *context)
{
    auto *seen = static_cast<Count *>(context);
    if (record != nullptr) {
        ++seen->records;
        return 0;
    }
    int32_t event = 0;
    W6MsgCopyFieldINT32(msg, "W6_Type", &event);
    // The flags are sticky, so a later event of another type cannot clear them.
    seen->online = seen->online || event == W6REPL_EVENT_ONLINE;
    // A missing stream or a lost link counts as done too. Otherwise pump would wait forever for a
    // snapshot end or for records that cannot come; the count check afterwards reports the
    // shortfall.
    seen->done = seen->done || event == W6REPL_EVENT_SNAPSHOT_DONE || event == W6REPL_EVENT_NO_STREAM ||
                 event == W6REPL_EVENT_LINK_LOST;
    return 0;
}

// Pumps the site's connection until `until` holds.
template <typename Until>
void pump(Site &site, Until until)
{
    // There is no overall time limit here, so `until` has to cover failure as well as success. It
    // is tested again after every message or unsuccessful wait.
    while (!until()) {
        W6HMSG msg = nullptr;
        if (W6MQGetMsg(site.conn, &msg, 100) == W6ERR_OK) {
            W6ReplProcessMessage(site.conn, msg);
            W6MsgFreeMessage(msg);
        }
    }
}

void replay(benchmark::State &state, Site &site)
{
    for (auto _ : state) {
        W6HDATASTREAM ds = nullptr;
        W6ReplCreateDatastream(&ds);
        Count seen;
        W6ReplOpenDatastream(ds, site.conn, kReplayStream, W6REPL_OPEN_SNAPSHOT, count, &seen, nullptr, nullptr, 0);
        pump(site, [&] { return seen.done; });
        W6ReplFreeDatastream(ds);
        // Catches a replay cut short by a lost link as well as duplicates: the count must match
        // exactly.
        if (seen.records != replayRecords)
            state.SkipWithError("the replay lost or repeated records");
    }
    // The count is per iteration; the library multiplies it by the iterations, so 3 replays of
    // 200000 records give 600000 over the total time.
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(replayRecords), benchmark::Counter::kIsIterationInvariantRate);
}

void live(benchmark::State &state, Site &site)
{
    // Ids continue from one iteration to the next: with 50000 records they start at 1, 50001 and
    // 100001, so no id is written twice.
    uint64_t nextId = 1;
    for (auto _ : state) {
        W6HDATASTREAM ds = nullptr;
        W6ReplCreateDatastream(&ds);
        Count seen;
        W6ReplOpenDatastream(ds, site.conn, kLiveStream, W6REPL_OPEN_ONLINE, count, &seen, nullptr, nullptr, 0);
        // The writer must not start before the datastream is online, since an online-only reader
        // would miss what was published earlier.
        pump(site, [&] { return seen.online || seen.done; });
        bool written = false;
        // Publishing needs its own thread because this one has to keep pumping meanwhile. The
        // thread reads nextId and sets `written` by reference, so neither may be touched here
        // before the join.
        std::thread writer([&] { written = Site::write(*site.live, nextId, liveRecords); });
        pump(site, [&] { return seen.records >= liveRecords || seen.done; });
        writer.join();
        nextId += liveRecords;
        W6ReplFreeDatastream(ds);
        if (!written || seen.records != liveRecords)
            state.SkipWithError("the live records did not all arrive once");
    }
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(liveRecords), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReplayOneNode(benchmark::State &state) { replay(state, *oneNode); }
void BM_ReplayThreeNodes(benchmark::State &state) { replay(state, *threeNodes); }
void BM_LiveOneNode(benchmark::State &state) { live(state, *oneNode); }
void BM_LiveThreeNodes(benchmark::State &state) { live(state, *threeNodes); }

// Each pair runs back to back in one program, so that both sides see the
// same machine.
BENCHMARK(BM_ReplayOneNode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplayThreeNodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Real time is the measure because the servers and the writer work outside this thread, whose CPU
// time would leave them out.
BENCHMARK(BM_LiveOneNode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LiveThreeNodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    replayRecords = morva::bench::envCount("W6BENCH_RECORDS", 200000);
    liveRecords = morva::bench::envCount("W6BENCH_LIVE_RECORDS", 50000);
    oneNode = new Site;
    oneNode->server = std::make_unique<morva::test::NatsServer>();
    threeNodes = new Site;
    threeNodes->cluster = std::make_unique<morva::test::NatsCluster>(3);
    threeNodes->replicas = 3;
    // The order matters: both libraries start before either site creates its connection, and the
    // chain stops at the first failure.
    if (W6MQStartup() != W6ERR_OK || W6ReplStartup() != W6ERR_OK || !oneNode->start(replayRecords) ||
        !threeNodes->start(replayRecords)) {
        std::fprintf(stderr, "cluster_bench: could not set up the node, the cluster and their streams\n");
        return 1;
    }
    morva::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool complete = reporter.ratio("replay, 3 nodes at 3 replicas / 1 node", "BM_ReplayThreeNodes",
                                   "BM_ReplayOneNode", "records_per_second", "records/s");
    // The call stands before `&& complete` so that the live ratio is still printed when the replay
    // ratio failed.
    complete = reporter.ratio("live, 3 nodes at 3 replicas / 1 node", "BM_LiveThreeNodes", "BM_LiveOneNode",
                              "records_per_second", "records/s") &&
               complete;
    // Site holds conn as a plain handle and has no destructor to free it, so it is released here,
    // while the site's servers still exist.
    W6MQFreeConnection(oneNode->conn);
    W6MQFreeConnection(threeNodes->conn);
    delete oneNode;
    delete threeNodes;
    return complete ? 0 : 1;
}
