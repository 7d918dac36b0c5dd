// The platform on a cluster, below the library: a connection string that
// lists the nodes gets through while its first node is down, a stream
// whose only copy died answers that it has no leader instead of a time-out,
// and a datastream whose consumer cannot be made again (the cluster lost
// its quorum) ends with event 4 while the pump goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "feed/datastream_writer.h"
#include "feed/nats_session.h"
#include "feed/record_builder.h"
#include "scheme/scheme_text.h"
#include "support/nats_cluster.h"
#include "w6repl.h"
#include "w6sys.h"

namespace {

using namespace std::chrono_literals;

// A one-table stream `name` with `replicas` copies, made as the feed makes
// its streams.
void createStream(w6::feed::NatsSession &session, const std::string &name, int replicas)
{
    w6::Scheme scheme;
    ASSERT_EQ(w6::schemeFromText("[dbscheme:" + name + "]\ntable=t\n[table:" + name +
                                     ":t]\nfield=replID,i8\nfield=replRev,i8\nfield=replAct,i8\n",
                                 name, scheme),
              W6ERR_OK);
    w6::feed::DatastreamWriter writer(session.connection(), session.jetStream());
    w6::feed::DatastreamWriter::Options options;
    options.replicas = replicas;
    ASSERT_EQ(writer.create(scheme, options), W6ERR_OK);
}

uint32_t ignoreEvents(W6HRECORD, uint32_t, W6HMSG, void *)
{
    return 0;
}

TEST(ClusterPlatform, ListedNodesAreTriedAndAStreamWithoutLeaderSaysSo)
{
    morva::test::NatsCluster cluster(3);
    ASSERT_TRUE(cluster.start()) << cluster.logText();
    w6::feed::NatsSession session;
    ASSERT_TRUE(session.connect(cluster.urls(), "writer"));
    ASSERT_NO_FATAL_FAILURE(createStream(session, "SOLO", 1));
    int home = cluster.leaderOf("SOLO");
    ASSERT_GE(home, 0);

    // The stream's one node dies; the client lists it first.
    cluster.node(static_cast<size_t>(home)).kill();
    ASSERT_EQ(W6MQStartup(), W6ERR_OK);
    ASSERT_EQ(W6ReplStartup(), W6ERR_OK);
    W6HCONN conn = nullptr;
    ASSERT_EQ(W6MQCreateConnection(&conn), W6ERR_OK);
    std::string connect = "appName=t;host=127.0.0.1;port=" + std::to_string(cluster.node(home).port()) +
                          ";timeout=2000;servers=" + cluster.addresses(static_cast<size_t>(home));
    ASSERT_EQ(W6MQConnectEx2(conn, connect.c_str(), 0), W6ERR_OK);
    EXPECT_TRUE(morva::test::waitUntil([&] {
        uint32_t status = 0;
        W6MQGetStatus(conn, &status);
        return status == (W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP);
    }, 30s)) << "no router link through the other nodes";
    char node[64];
    uint32_t length = sizeof node;
    ASSERT_EQ(W6MQGetNodeName(conn, node, &length), W6ERR_OK);
    EXPECT_NE(std::string(node), "127.0.0.1:" + std::to_string(cluster.node(home).port()));

    W6HDATASTREAM ds = nullptr;
    ASSERT_EQ(W6ReplCreateDatastream(&ds), W6ERR_OK);
    EXPECT_EQ(W6ReplOpenDatastream(ds, conn, "SOLO", W6REPL_OPEN_SNAPSHOT_ONLINE, ignoreEvents, nullptr, nullptr,
                                   nullptr, 0),
              W6ERR_REPL_STREAM_UNAVAILABLE);

    // Back with its node, the stream opens.
    ASSERT_TRUE(cluster.restart(static_cast<size_t>(home))) << cluster.logText();
    EXPECT_TRUE(morva::test::waitUntil([&] {
        return W6ReplOpenDatastream(ds, conn, "SOLO", W6REPL_OPEN_SNAPSHOT_ONLINE, ignoreEvents, nullptr, nullptr,
                                    nullptr, 0) == W6ERR_OK;
    }, 30s));
    W6ReplFreeDatastream(ds);
    W6MQFreeConnection(conn);
    W6ReplCleanup();
    W6MQCleanup();
}

struct Events {
    int32_t last = 0;
    uint32_t code = 0;
};

uint32_t noteEvents(W6HRECORD record, uint32_t, W6HMSG msg, void *context)
{
    if (record != nullptr)
        return 0;
    auto &events = *static_cast<Events *>(context);
    W6MsgCopyFieldINT32(msg, "W6_Type", &events.last);
    uint32_t length = sizeof events.code;
    W6MsgCopyBody(msg, &events.code, &length);
    return 0;
}

TEST(ClusterPlatform, AConsumerThatCannotBeMadeAgainEndsWithEvent4WhileThePumpGoesOn)
{
    morva::test::NatsCluster cluster(3);
    ASSERT_TRUE(cluster.start()) << cluster.logText();
    w6::feed::NatsSession session;
    ASSERT_TRUE(session.connect(cluster.urls(), "writer"));
    ASSERT_NO_FATAL_FAILURE(createStream(session, "TRIO", 3));

    ASSERT_EQ(W6MQStartup(), W6ERR_OK);
    ASSERT_EQ(W6ReplStartup(), W6ERR_OK);
    W6HCONN conn = nullptr;
    ASSERT_EQ(W6MQCreateConnection(&conn), W6ERR_OK);
    std::string connect = "appName=t;host=127.0.0.1;port=" + std::to_string(cluster.node(0).port()) +
                          ";timeout=2000;servers=127.0.0.1:" + std::to_string(cluster.node(0).port());
    ASSERT_EQ(W6MQConnectEx2(conn, connect.c_str(), 0), W6ERR_OK);
    auto pumpOnce = [&] {
        W6HMSG msg = nullptr;
        if (W6MQGetMsg(conn, &msg, 100) == W6ERR_OK) {
            W6ReplProcessMessage(conn, msg);
            W6MsgFreeMessage(msg);
        }
    };
    ASSERT_TRUE(morva::test::waitUntil([&] {
        pumpOnce();
        uint32_t status = 0;
        W6MQGetStatus(conn, &status);
        return status == (W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP);
    }, 30s));
    W6HDATASTREAM ds = nullptr;
    ASSERT_EQ(W6ReplCreateDatastream(&ds), W6ERR_OK);
    Events events;
    ASSERT_EQ(W6ReplOpenDatastream(ds, conn, "TRIO", W6REPL_OPEN_SNAPSHOT_ONLINE, noteEvents, &events, nullptr,
                                   nullptr, 0),
              W6ERR_OK);
    ASSERT_TRUE(morva::test::waitUntil([&] {
        pumpOnce();
        return events.last == W6REPL_EVENT_ONLINE;
    }, 30s));

    // The client's node stays; the other two go, and with them the quorum
    // every consumer needs.
    cluster.node(1).kill();
    cluster.node(2).kill();
    auto killed = std::chrono::steady_clock::now();
    auto longestGap = std::chrono::steady_clock::duration::zero();
    auto last = killed;
    EXPECT_TRUE(morva::test::waitUntil([&] {
        pumpOnce();
        auto now = std::chrono::steady_clock::now();
        longestGap = std::max(longestGap, now - last);
        last = now;
        return events.last == W6REPL_EVENT_LINK_LOST;
    }, 60s)) << "the datastream stalled without an event";
    EXPECT_EQ(events.code, W6ERR_REPL_CONSUMER_LOST);
    // The consumer is tried for 10 s from the moment the client library
    // reported its heartbeats missed; that report itself comes 3 to 21 s
    // after the kill, so the whole time is printed, not bounded.
    auto told = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
    std::printf("consumer lost: event 4 %lld ms after the kill\n", static_cast<long long>(told.count()));
    // One attempt to make the consumer waits about the time-out (2 s);
    // between attempts the pump goes on, where trying for 10 s at once
    // would hold it that long.
    EXPECT_LT(longestGap, 7s);
    uint32_t state = 0;
    EXPECT_EQ(W6ReplGetDatastreamState(ds, &state), W6ERR_OK);
    EXPECT_EQ(state, static_cast<uint32_t>(W6REPL_DATASTREAM_STATE_FAILED));
    W6ReplFreeDatastream(ds);
    W6MQFreeConnection(conn);
    W6ReplCleanup();
    W6MQCleanup();
}

} // namespace
