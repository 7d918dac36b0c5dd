// One reader of the fan-out benchmark, as a process of its own:
//   fanout_client listener|plain PORT STREAM MESSAGES
// replays STREAM from its start through the library's listener, or through
// a plain synchronous ordered consumer (natsSubscription_NextMsg), and
// prints on one line when its first record came, when its last did (the
// monotonic clock in nanoseconds, which every process on the machine
// shares) and how many records it received.  MESSAGES is everything the
// stream holds: its scheme message and its records.  Exits with 1 when it
// received fewer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "morva.h"
#include "support/asap_connection.h"
#include "support/plain_replay.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long either kind of reader lets the router take to start a replay:
// many readers at once of a stream of a million records keep it busy for
// a while, and the wait is what the benchmark measures.
constexpr int64_t kStartWaitMs = 120000;

struct Replay {
    uint64_t records = 0;
    Clock::time_point started = Clock::now();
    Clock::time_point first;
    Clock::time_point last;
    bool online = false;
    bool closed = false;
};

uint32_t onMessage(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *context)
{
    auto *replay = static_cast<Replay *>(context);
    if (msg->type == MV_MSG_REPLDATA) {
        replay->last = Clock::now();
        if (replay->records++ == 0)
            replay->first = replay->last;
    } else if (msg->type == MV_MSG_REPL_ONLINE) {
        replay->online = true;
    } else if (msg->type == MV_MSG_CLOSE) {
        replay->closed = true;
        uint32_t reason = 0;
        if (msg->data_size == sizeof reason)
            std::memcpy(&reason, msg->data, sizeof reason);
        std::fprintf(stderr, "fanout_client: the stream closed with 0x%X after %.1f s and %llu records\n", reason,
                     std::chrono::duration<double>(Clock::now() - replay->started).count(),
                     static_cast<unsigned long long>(replay->records));
    }
    return 0;
}

bool replayListener(const std::string &port, const std::string &stream, Replay &replay)
{
    std::string url = "w6tcp://127.0.0.1:" + port + ";app_name=fanout;timeout=" + std::to_string(kStartWaitMs);
    mv_conn_t *conn = nullptr;
    if (mv_env_open("subsystems=mq,replclient") != MV_ERR_OK || mv_conn_new(url.c_str(), &conn) != MV_ERR_OK ||
        mv_conn_open(conn, nullptr) != MV_ERR_OK)
        return false;
    uint32_t state = 0;
    auto giveUp = Clock::now() + std::chrono::seconds(60);
    while ((mv_conn_getstate(conn, &state) != MV_ERR_OK || state != MV_STATE_ACTIVE) && Clock::now() < giveUp)
        mv_conn_process(conn, 10, 0);
    mv_listener_t *listener = nullptr;
    std::string address = "w6repl://" + stream;
    bool opened = state == MV_STATE_ACTIVE &&
                  mv_lsn_new(conn, address.c_str(), onMessage, &replay, &listener) == MV_ERR_OK &&
                  mv_lsn_open(listener, nullptr) == MV_ERR_OK;
    while (opened && !replay.online && !replay.closed) {
        uint32_t code = mv_conn_process(conn, 100, 0);
        if (code != MV_ERR_OK && code != MV_ERR_TIMEOUT)
            break;
    }
    if (listener != nullptr) {
        mv_lsn_close(listener);
        mv_lsn_destroy(listener);
    }
    mv_conn_close(conn);
    mv_conn_destroy(conn);
    mv_env_close();
    return replay.online;
}

bool replayPlain(const std::string &port, const std::string &stream, uint64_t messages, Replay &replay)
{
    natsConnection *nc = morva::bench::connectAsap("nats://127.0.0.1:" + port);
    jsOptions options;
    jsOptions_Init(&options);
    options.Wait = kStartWaitMs;
    jsCtx *js = nullptr;
    if (nc == nullptr || natsConnection_JetStream(&js, nc, &options) != NATS_OK)
        return false;
    std::string filter = "w6." + stream + ".>";
    morva::bench::ReplayTimes times;
    uint64_t received = morva::bench::replayPlainSync(js, stream.c_str(), filter.c_str(), messages, 30000, &times);
    // Every message but the scheme's is a record.
    replay.records = received != 0 ? received - 1 : 0;
    replay.first = times.first;
    replay.last = times.last;
    if (received != messages)
        std::fprintf(stderr, "fanout_client: the plain consumer %s after %llu of %llu messages\n",
                     received == 0 ? "could not start or got nothing" : "stalled",
                     static_cast<unsigned long long>(received), static_cast<unsigned long long>(messages));
    jsCtx_Destroy(js);
    natsConnection_Close(nc);
    natsConnection_Destroy(nc);
    return received == messages;
}

long long nanoseconds(Clock::time_point at)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "listener") != 0 && std::strcmp(argv[1], "plain") != 0)) {
        std::fprintf(stderr, "usage: fanout_client listener|plain PORT STREAM MESSAGES\n");
        return 2;
    }
    uint64_t messages = std::strtoull(argv[4], nullptr, 10);
    Replay replay;
    bool complete = std::strcmp(argv[1], "listener") == 0 ? replayListener(argv[2], argv[3], replay)
                                                           : replayPlain(argv[2], argv[3], messages, replay);
    complete = complete && replay.records + 1 == messages;
    std::printf("first %lld last %lld records %llu\n", nanoseconds(replay.first), nanoseconds(replay.last),
                static_cast<unsigned long long>(replay.records));
    return complete ? 0 : 1;
}
