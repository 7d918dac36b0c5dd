// The platform on a cluster, below the library: a connection string that
// lists the nodes gets through while its first node is down, and a stream
// whose only copy died answers that it has no leader instead of a time-out.
#include <gtest/gtest.h>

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
    w6::Scheme scheme;
    ASSERT_EQ(w6::schemeFromText("[dbscheme:SOLO]\ntable=t\n[table:SOLO:t]\nfield=replID,i8\nfield=replRev,i8\n"
                                 "field=replAct,i8\n",
                                 "SOLO", scheme),
              W6ERR_OK);
    w6::feed::DatastreamWriter writer(session.connection(), session.jetStream());
    w6::feed::DatastreamWriter::Options one;
    one.replicas = 1;
    ASSERT_EQ(writer.create(scheme, one), W6ERR_OK);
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

} // namespace
