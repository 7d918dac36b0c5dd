// Speed of the router part against plain libnats in the same run:
//  - replaying a stream of records through W6MQGetMsg + W6ReplProcessMessage
//    into a datastream callback, against a plain ordered consumer;
//  - request/reply round trips through W6MQAsyncSendMsg, against
//    natsConnection_Request.
// The ratios are printed after the runs.  W6BENCH_RECORDS sets the stream's
// size (default 1000000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "feed/datastream_writer.h"
#include "feed/nats_session.h"
#include "feed/record_builder.h"
#include "mq/subscription_release.h"
#include "scheme/scheme_text.h"
#include "support/asap_connection.h"
#include "support/bench_size.h"
#include "support/nats_server.h"
#include "support/plain_replay.h"
#include "support/ratio_report.h"
#include "w6repl.h"
#include "w6sys.h"

namespace {

// The scheme text in fillStream and the filter in BM_ReplayPlainOrderedConsumer spell this name
// out, so a change here must be made there too.
constexpr const char *kStream = "BENCH";

// State that setUp builds, the benchmarks share and main tears down. The server is declared before
// the session, so on delete the session is destroyed first, while the server object still exists.
struct Router {
    morva::test::NatsServer server;
    w6::feed::NatsSession session;
    W6HCONN conn = nullptr;
    uint64_t records = 0;
    natsConnection *service = nullptr;
    natsSubscription *echo = nullptr;
};

Router *router = nullptr;

// Sends the request's own bytes back to its reply subject; a message without one is dropped. The
// data belongs to the message, which is therefore destroyed only after the publish.
void echo(natsConnection *nc, natsSubscription *, natsMsg *msg, void *)
{
    if (natsMsg_GetReply(msg) != nullptr)
        natsConnection_Publish(nc, natsMsg_GetReply(msg), natsMsg_GetData(msg), natsMsg_GetDataLength(msg));
    natsMsg_Destroy(msg);
}

bool fillStream(Router &r)
{
    const std::string text = "[dbscheme:BENCH]\ntable=quotes\nlifenum=1\n[table:BENCH:quotes]\n"
                             "field=replID,i8\nfield=replRev,i8\nfield=replAct,i8\nfield=price,d16.5\n"
                             "field=qty,i4\nfield=isin,c12\n";
    w6::Scheme scheme;
    if (w6::schemeFromText(text, kStream, scheme) != W6ERR_OK)
        return false;
    w6::feed::DatastreamWriter writer(r.session.connection(), r.session.jetStream());
    if (writer.create(scheme) != W6ERR_OK)
        return false;
    w6::feed::RecordBuilder builder(writer.scheme().tables[0]);
    // These values are the same in every record, so they are set once and the loop rewrites only
    // the replID.
    builder.set("price", "101.25");
    builder.set("qty", "10");
    builder.set("isin", "DEMO00000001");
    for (uint64_t i = 1; i <= r.records; ++i) {
        // Index 0 is replID, the first field in the scheme text above; reordering the fields there
        // would break this. The ids run from 1 to r.records.
        builder.setInt64At(0, static_cast<int64_t>(i));
        if (writer.publishRecordAsync(0, static_cast<int64_t>(i), builder.message()) != W6ERR_OK)
            return false;
    }
    // The loop only starts the publishes; the stream counts as filled when they have completed.
    return writer.completeAsync(600000) == W6ERR_OK;
}

bool setUp()
{
    router = new Router;
    const char *size = std::getenv("W6BENCH_RECORDS");
    router->records = size != nullptr ? std::strtoull(size, nullptr, 10) : 1000000;
    if (!router->server.start() || !router->session.connect(router->server.url(), "bench-writer"))
        return false;
    if (W6MQStartup() != W6ERR_OK || W6ReplStartup() != W6ERR_OK || W6MQCreateConnection(&router->conn) != W6ERR_OK)
        return false;
    std::string connect = router->server.connectString("bench");
    if (W6MQConnectEx2(router->conn, connect.c_str(), 0) != W6ERR_OK)
        return false;
    // Both flags must be set and no other: being connected without the router up keeps the wait
    // going.
    if (!morva::test::waitUntil([] {
            uint32_t status = 0;
            W6MQGetStatus(router->conn, &status);
            return status == (W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP);
        }))
        return false;
    // The echo service has a connection of its own, apart from the session that writes the stream
    // and the one under test.
    router->service = morva::bench::connectAsap(router->server.url());
    if (router->service == nullptr ||
        natsConnection_Subscribe(&router->echo, router->service, "w6.svc.echo", echo, nullptr) != NATS_OK ||
        natsConnection_Flush(router->service) != NATS_OK)
        return false;
    return fillStream(*router);
}

struct Replay {
    uint64_t records = 0;
    bool done = false;
};

// Called with a record for data and with a null record for events, where the message carries the
// event type. DoNotOptimize keeps the compiler from dropping the buffer access as unused.
uint32_t countRecords(W6HRECORD record, uint32_t, W6HMSG msg, void *context)
{
    auto *replay = static_cast<Replay *>(context);
    if (record != nullptr) {
        const void *data = nullptr;
        const uint8_t *nulls = nullptr;
        W6RecordGetBuffers(record, &data, &nulls);
        benchmark::DoNotOptimize(data);
        ++replay->records;
        return 0;
    }
    int32_t event = 0;
    W6MsgCopyFieldINT32(msg, "W6_Type", &event);
    // Once set, done stays set whatever event follows. A missing stream ends the replay too, and
    // the caller's record count then shows the failure.
    replay->done = replay->done || event == W6REPL_EVENT_SNAPSHOT_DONE || event == W6REPL_EVENT_NO_STREAM;
    return 0;
}

// Each iteration is one whole replay on a new datastream. This thread pumps the connection: it
// takes a message, hands it to the replication layer and frees it, until countRecords has seen a
// closing event.
void BM_ReplayThroughPlatform(benchmark::State &state)
{
    for (auto _ : state) {
        W6HDATASTREAM ds = nullptr;
        W6ReplCreateDatastream(&ds);
        Replay replay;
        W6ReplOpenDatastream(ds, router->conn, kStream, W6REPL_OPEN_SNAPSHOT, countRecords, &replay, nullptr,
                             nullptr, 0);
        while (!replay.done) {
            W6HMSG msg = nullptr;
            if (W6MQGetMsg(router->conn, &msg, 100) == W6ERR_OK) {
                W6ReplProcessMessage(router->conn, msg);
                W6MsgFreeMessage(msg);
            }
        }
        // The datastream holds a pointer to the local replay through its callback, so it is freed
        // before that goes out of scope.
        W6ReplFreeDatastream(ds);
        // An exact match is required, so a repeated record fails the run just as a lost one does.
        if (replay.records != router->records)
            state.SkipWithError("replay lost or repeated records");
    }
    // The library multiplies the value by the iterations and divides by the wall time: 3 replays
    // of 1000000 records in 6 s give 500000 per second.
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(router->records), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReplayPlainOrderedConsumer(benchmark::State &state)
{
    for (auto _ : state) {
        // The records and the scheme message.
        morva::bench::replayPlain(router->session.jetStream(), kStream, "w6.BENCH.>", router->records + 1);
    }
    // The scheme message is read but left out of the rate, so both replay benchmarks divide the
    // same number of records.
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(router->records), benchmark::Counter::kIsIterationInvariantRate);
}

// Round trips per iteration: W6BENCH_TRIPS, 2000 by default.
int trips = 2000;

void countReply(W6HMSG, void *context)
{
    ++*static_cast<int *>(context);
}

// The address is resolved and the request built once, outside the timed loop, so the time covers
// sending and waiting for the reply. Trips run strictly one after another.
void BM_RoundTripsThroughPlatform(benchmark::State &state)
{
    char address[1024];
    uint32_t length = sizeof address;
    W6MQServiceResolve(router->conn, "echo", address, &length, 0, 0);
    W6HMSG request = nullptr;
    W6MsgCreateMessage(&request);
    W6MsgSetFieldStr(request, "W6_To", address);
    W6MsgSetFieldUINT32(request, "W6_Type", 100);
    W6MsgSetBody(request, "0123456789abcdef", 16);
    for (auto _ : state) {
        for (int i = 0; i < trips; ++i) {
            int replies = 0;
            if (W6MQAsyncSendMsg(router->conn, request, 5000, countReply, &replies) != W6ERR_OK) {
                state.SkipWithError("the request was not sent");
                break;
            }
            // Messages taken here are only freed; the loop ends when countReply has raised the
            // counter of this trip.
            while (replies == 0) {
                W6HMSG msg = nullptr;
                if (W6MQGetMsg(router->conn, &msg, 100) == W6ERR_OK)
                    W6MsgFreeMessage(msg);
            }
        }
    }
    W6MsgFreeMessage(request);
    state.counters["trips_per_second"] =
        benchmark::Counter(trips, benchmark::Counter::kIsIterationInvariantRate);
}

// The counterpart on a plain connection: the same 16 bytes and the same number of trips, with each
// request blocking until its reply or the 5000 ms limit.
void BM_RoundTripsPlainRequest(benchmark::State &state)
{
    natsConnection *nc = morva::bench::connectAsap(router->server.url());
    for (auto _ : state) {
        for (int i = 0; i < trips; ++i) {
            natsMsg *reply = nullptr;
            if (natsConnection_Request(&reply, nc, "w6.svc.echo", "0123456789abcdef", 16, 5000) != NATS_OK) {
                state.SkipWithError("the request got no reply");
                break;
            }
            // A successful request hands the reply over to the caller, who must destroy it.
            natsMsg_Destroy(reply);
        }
    }
    natsConnection_Destroy(nc);
    state.counters["trips_per_second"] =
        benchmark::Counter(trips, benchmark::Counter::kIsIterationInvariantRate);
}

// main looks the results up by these function names, so a rename must be made there as well. The
// replays also measure the CPU time of the whole process, because part of the work runs on library
// threads.
BENCHMARK(BM_ReplayThroughPlatform)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplayPlainOrderedConsumer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_RoundTripsThroughPlatform)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RoundTripsPlainRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Set before the benchmarks run, since they read it both for their loops and for their rates.
    trips = static_cast<int>(morva::bench::envCount("W6BENCH_TRIPS", 2000));
    if (!setUp()) {
        std::fprintf(stderr, "router_bench: could not set up the router and the stream\n");
        return 1;
    }
    morva::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool complete = reporter.ratio("replay", "BM_ReplayThroughPlatform", "BM_ReplayPlainOrderedConsumer",
                                   "records_per_second", "records/s");
    // The call stands left of the && so that this ratio is still worked out and printed when the
    // first one failed.
    complete = reporter.ratio("request/reply", "BM_RoundTripsThroughPlatform", "BM_RoundTripsPlainRequest",
                              "trips_per_second", "trips/s") &&
               complete;
    // Users go before what they use: the echo subscription before its connection, and both
    // connections before delete router destroys the server.
    W6MQFreeConnection(router->conn);
    w6::mq::drainAndRelease(router->echo, 2000);
    natsConnection_Close(router->service);
    natsConnection_Destroy(router->service);
    delete router;
    return complete ? 0 : 1;
}
