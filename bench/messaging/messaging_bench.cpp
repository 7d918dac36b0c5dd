// Request/reply round trips through the library (mv_pub_post with a reply
// wanted, then mv_conn_process until the reply listener's callback ran)
// against plain libnats requests (natsConnection_RequestMsg) to the same
// service on the same nats-server, in one run.  The service and the plain
// client connect with the options of the library's own connection (writes
// go out at once), and both clients build their request once and send it
// for every trip.  Each trip is timed too; the rates, their ratio and the
// median and 99th-percentile latency of both are printed after the runs, and
// a side that lost a reply or failed ends the program with a non-zero code.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nats/nats.h>

#include "morva.h"
#include "mq/subscription_release.h"
#include "support/asap_connection.h"
#include "support/bench_size.h"
#include "support/nats_server.h"
#include "support/ratio_report.h"

namespace {

using Clock = std::chrono::steady_clock;

// Round trips per iteration: W6BENCH_TRIPS, 2000 by default.
int trips = 2000;
constexpr const char *kSubject = "w6.svc.bench";

const char *kScheme = "[dbscheme:bench]\ntable=AddOrder\ntable=AddOrderReply\n"
                      "[table:bench:AddOrder]\nfield=isin,c12\nfield=side,i1\nfield=price,d16.5\n"
                      "field=qty,i4\nfield=client,c20\nmsgid=100\n"
                      "[table:bench:AddOrderReply]\nfield=code,i4\nfield=orderId,i8\nfield=message,c40\nmsgid=200\n";

// The reply body of AddOrderReply in the binary form: code, orderId, message.
std::vector<uint8_t> replyBody()
{
    const char message[] = "accepted";
    std::vector<uint8_t> body(4 + 8 + 4 + sizeof message);
    int32_t code = 0;
    int64_t id = 12345;
    uint32_t length = sizeof message;
    std::memcpy(body.data(), &code, 4);
    std::memcpy(body.data() + 4, &id, 8);
    std::memcpy(body.data() + 12, &length, 4);
    std::memcpy(body.data() + 16, message, sizeof message);
    return body;
}

struct Bench {
    morva::test::NatsServer server;
    natsConnection *service = nullptr;
    natsSubscription *subscription = nullptr;
    std::vector<uint8_t> reply = replyBody();
    std::string schemePath;
    mv_conn_t *conn = nullptr;
    mv_publisher_t *publisher = nullptr;
    mv_listener_t *listener = nullptr;
    std::vector<double> libraryMicros, natsMicros;
};

Bench *bench = nullptr;

// The service answers every request with the same AddOrderReply.
void answer(natsConnection *nc, natsSubscription *, natsMsg *msg, void *)
{
    const char *to = natsMsg_GetReply(msg);
    if (to != nullptr && to[0] != '\0') {
        natsMsg *out = nullptr;
        natsMsg_Create(&out, to, nullptr, reinterpret_cast<const char *>(bench->reply.data()),
                       static_cast<int>(bench->reply.size()));
        natsMsgHeader_Set(out, "W6_Type", "u:200");
        natsConnection_PublishMsg(nc, out);
        natsMsg_Destroy(out);
    }
    natsMsg_Destroy(msg);
}

struct Replies {
    int answered = 0;
    int timedOut = 0;
};

uint32_t countReply(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *user)
{
    auto *replies = static_cast<Replies *>(user);
    if (msg->type == MV_MSG_DATA)
        ++replies->answered;
    else if (msg->type == MV_MSG_MQ_TIMEOUT)
        ++replies->timedOut;
    return 0;
}

Replies replies;

bool setUp()
{
    bench = new Bench;
    if (!bench->server.start())
        return false;
    bench->service = morva::bench::connectAsap(bench->server.url());
    if (bench->service == nullptr ||
        natsConnection_Subscribe(&bench->subscription, bench->service, kSubject, answer, nullptr) != NATS_OK ||
        natsConnection_Flush(bench->service) != NATS_OK)
        return false;
    bench->schemePath = "/tmp/messaging_bench_" + std::to_string(getpid()) + ".scheme";
    std::ofstream(bench->schemePath) << kScheme;
    if (mv_env_open("log=std") != MV_ERR_OK)
        return false;
    std::string url = "w6tcp://127.0.0.1:" + std::to_string(bench->server.port()) + ";app_name=bench";
    if (mv_conn_new(url.c_str(), &bench->conn) != MV_ERR_OK || mv_conn_open(bench->conn, nullptr) != MV_ERR_OK)
        return false;
    if (!morva::test::waitUntil([] {
            uint32_t state = 0;
            return mv_conn_getstate(bench->conn, &state) == MV_ERR_OK && state == MV_STATE_ACTIVE;
        }))
        return false;
    std::string publisher = "w6mq://bench;name=bench;scheme=|FILE|" + bench->schemePath + "|bench";
    return mv_pub_new(bench->conn, publisher.c_str(), &bench->publisher) == MV_ERR_OK &&
           mv_pub_open(bench->publisher, nullptr) == MV_ERR_OK &&
           mv_lsn_new(bench->conn, "w6mqreply://;ref=bench", countReply, &replies, &bench->listener) == MV_ERR_OK &&
           mv_lsn_open(bench->listener, nullptr) == MV_ERR_OK;
}

void tearDown()
{
    mv_lsn_destroy(bench->listener);
    mv_pub_destroy(bench->publisher);
    mv_conn_close(bench->conn);
    mv_conn_destroy(bench->conn);
    mv_env_close();
    w6::mq::drainAndRelease(bench->subscription, 2000);
    natsConnection_Close(bench->service);
    natsConnection_Destroy(bench->service);
    std::remove(bench->schemePath.c_str());
    delete bench;
}

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void BM_RoundTripsThroughLibrary(benchmark::State &state)
{
    mv_msg_data_t *msg = nullptr;
    if (mv_pub_msgnew(bench->publisher, MV_KEY_NAME, "AddOrder", &msg) != MV_ERR_OK) {
        state.SkipWithError("no AddOrder record");
        return;
    }
    std::memcpy(msg->data, "DEMO00000001", 12);
    for (auto _ : state) {
        for (int i = 0; i < trips; ++i) {
            Clock::time_point start = Clock::now();
            Replies before = replies;
            msg->user_id = static_cast<uint32_t>(i);
            if (mv_pub_post(bench->publisher, msg, MV_POST_WANT_REPLY) != MV_ERR_OK) {
                state.SkipWithError("post failed");
                break;
            }
            while (replies.answered == before.answered && replies.timedOut == before.timedOut)
                mv_conn_process(bench->conn, 100, 0);
            if (replies.timedOut != before.timedOut) {
                state.SkipWithError("a request timed out");
                break;
            }
            bench->libraryMicros.push_back(micros(Clock::now() - start));
        }
    }
    mv_pub_msgfree(bench->publisher, msg);
    state.counters["trips_per_second"] = benchmark::Counter(trips, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RoundTripsPlainRequest(benchmark::State &state)
{
    natsConnection *nc = morva::bench::connectAsap(bench->server.url());
    // The same request as the library's: a 41-byte binary AddOrder with its type.
    std::vector<char> body(41, 'x');
    natsMsg *request = nullptr;
    if (nc == nullptr || natsMsg_Create(&request, kSubject, nullptr, body.data(), static_cast<int>(body.size())) !=
                             NATS_OK ||
        natsMsgHeader_Set(request, "W6_Type", "u:100") != NATS_OK) {
        state.SkipWithError("no connection or request");
        natsMsg_Destroy(request);
        natsConnection_Destroy(nc);
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < trips; ++i) {
            Clock::time_point start = Clock::now();
            natsMsg *reply = nullptr;
            if (natsConnection_RequestMsg(&reply, nc, request, 5000) != NATS_OK) {
                state.SkipWithError("a request got no reply");
                break;
            }
            natsMsg_Destroy(reply);
            bench->natsMicros.push_back(micros(Clock::now() - start));
        }
    }
    natsMsg_Destroy(request);
    natsConnection_Destroy(nc);
    state.counters["trips_per_second"] = benchmark::Counter(trips, benchmark::Counter::kIsIterationInvariantRate);
}

// Repetitions of both sides run interleaved in random order (see main), so
// that a busy spell of the machine does not fall on one side only; the
// ratio is that of the medians.
BENCHMARK(BM_RoundTripsThroughLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_RoundTripsPlainRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// "p50 x p99 y" of one side's trips, or that it made none.
std::string latency(const std::vector<double> &micros)
{
    if (micros.empty())
        return "no trips";
    char text[64];
    std::snprintf(text, sizeof text, "p50 %.1f p99 %.1f", percentile(micros, 0.5), percentile(micros, 0.99));
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // Interleaving is the default here; a later flag on the command line
    // still overrides it.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    trips = static_cast<int>(morva::bench::envCount("W6BENCH_TRIPS", 2000));
    if (!setUp()) {
        std::fprintf(stderr, "messaging_bench: could not set up the router, the service and the publisher\n");
        return 1;
    }
    morva::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool complete = reporter.ratio("request/reply", "BM_RoundTripsThroughLibrary", "BM_RoundTripsPlainRequest",
                                   "trips_per_second", "trips/s");
    std::printf("latency (us): library %s; plain libnats %s\n", latency(bench->libraryMicros).c_str(),
                latency(bench->natsMicros).c_str());
    tearDown();
    return complete ? 0 : 1;
}
