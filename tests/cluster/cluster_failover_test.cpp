// A node of a 3-node cluster is killed while the demo feed writes with 3
// replicas, a replication listener streams DEMO_TRADES and requests to the
// feed's order service are in flight: the node that leads the stream, the
// node of the listener's consumer, or the node the client is connected to.  The client does what the tool does: a listener
// that closes is opened again from the state it handed out, a connection
// in error is closed and opened again.  The node comes back; once the feed
// stopped, the client's tables must equal what the stream holds (read
// directly), with no record repeated or out of order, every request posted
// must have had exactly one reply or time-out, and the longest pause
// between two records the client saw is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "feed/nats_session.h"
#include "morva.h"
#include "replication/client_tables.h"
#include "support/feed_process.h"
#include "support/nats_cluster.h"
#include "w6_local/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using repl_test::ClientTables;
using repl_test::Inbox;
using repl_test::Received;
using repl_test::Rows;

constexpr const char *kStream = "DEMO_TRADES";

enum class Victim { StreamLeader, ConsumerNode, ClientNode };

struct Case {
    const char *name;
    Victim victim;
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class ClusterFailoverTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        setenv("W6_LOG_DIR", (dir_.path() + "/logs").c_str(), 1);
        ASSERT_TRUE(cluster_.start()) << cluster_.logText();
        ASSERT_TRUE(feed_.start(W6FEED_PATH, cluster_.urls(), {"--replicas", "3", "--rate", "300", "--quiet"}));
        ASSERT_TRUE(feed_.waitServing(60s)) << feed_.logText();
        ASSERT_TRUE(reader_.connect(cluster_.urls(), "reader"));
        ASSERT_EQ(mv_env_open("log=std;subsystems=mq,replclient"), MV_ERR_OK);
        inbox_.onMessage = [this](const Received &r) {
            if (r.type == MV_MSG_REPLDATA)
                arrivals_.push_back(Clock::now());
            if (r.type == MV_MSG_CLOSE)
                listenerClosed_ = true;
            return 0u;
        };
    }

    void TearDown() override
    {
        if (replies_ != nullptr)
            mv_lsn_destroy(replies_);
        if (publisher_ != nullptr)
            mv_pub_destroy(publisher_);
        if (listener_ != nullptr)
            mv_lsn_destroy(listener_);
        if (conn_ != nullptr) {
            mv_conn_close(conn_);
            mv_conn_destroy(conn_);
        }
        mv_env_close();
        feed_.kill();
    }

    // A connection that tries the node `first` first, then the others.
    void connectTo(size_t first)
    {
        std::string url = "w6tcp://" + cluster_.addresses(first) + ";app_name=cluster_test;timeout=3000";
        ASSERT_EQ(mv_conn_new(url.c_str(), &conn_), MV_ERR_OK);
        ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
        ASSERT_TRUE(waitActive()) << "no connection to node " << first;
        ASSERT_EQ(mv_lsn_new(conn_, (std::string("w6repl://") + kStream).c_str(), Inbox::callback, &inbox_,
                             &listener_),
                  MV_ERR_OK);
        ASSERT_EQ(mv_lsn_open(listener_, nullptr), MV_ERR_OK);
        // Requests that remove orders that do not exist: answered with a
        // refusal, so the stream stays the feed's alone.
        ASSERT_EQ(mv_pub_new(conn_, "w6mq://demo_orders;name=orders;timeout=2000", &publisher_), MV_ERR_OK);
        ASSERT_EQ(mv_pub_open(publisher_, nullptr), MV_ERR_OK);
        ASSERT_EQ(mv_lsn_new(conn_, "w6mqreply://;ref=orders", onAnswer, &answers_, &replies_), MV_ERR_OK);
        ASSERT_EQ(mv_lsn_open(replies_, nullptr), MV_ERR_OK);
    }

    struct Answers {
        int replies = 0;
        int timeOuts = 0;
    };

    static uint32_t onAnswer(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *context)
    {
        auto &answers = *static_cast<std::map<uint32_t, Answers> *>(context);
        if (msg->type == MV_MSG_DATA)
            ++answers[reinterpret_cast<const mv_msg_data_t *>(msg)->user_id].replies;
        else if (msg->type == MV_MSG_MQ_TIMEOUT)
            ++answers[reinterpret_cast<const mv_msg_data_t *>(msg)->user_id].timeOuts;
        return 0;
    }

    // One request every 20 ms while the client pumps.
    void postRequest()
    {
        if (Clock::now() < nextRequest_)
            return;
        nextRequest_ = Clock::now() + 20ms;
        mv_msg_data_t *msg = nullptr;
        ASSERT_EQ(mv_pub_msgnew(publisher_, MV_KEY_NAME, "DelOrder", &msg), MV_ERR_OK);
        uint32_t number = ++requests_;
        int64_t orderId = -static_cast<int64_t>(number);
        std::memcpy(msg->data, &orderId, sizeof orderId);
        msg->user_id = number;
        posted_[number] = mv_pub_post(publisher_, msg, MV_POST_WANT_REPLY);
        EXPECT_EQ(mv_pub_msgfree(publisher_, msg), MV_ERR_OK);
    }

    // Requests that were posted and did not get exactly one reply or
    // time-out, or that failed to post and got one.
    std::string requestFaults()
    {
        std::ostringstream faults;
        for (const auto &[number, result] : posted_) {
            const Answers got = answers_.count(number) != 0 ? answers_[number] : Answers{};
            int total = got.replies + got.timeOuts;
            if ((result == MV_ERR_OK && total != 1) || (result != MV_ERR_OK && total != 0))
                faults << "request " << number << " (posted: 0x" << std::hex << result << std::dec << "): "
                       << got.replies << " replies, " << got.timeOuts << " time-outs\n";
        }
        return faults.str();
    }

    int answered() const
    {
        int replies = 0;
        for (const auto &entry : answers_)
            replies += entry.second.replies;
        return replies;
    }

    bool waitActive()
    {
        return morva::test::waitUntil([&] {
            mv_conn_process(conn_, 10, 0);
            uint32_t state = 0;
            return mv_conn_getstate(conn_, &state) == MV_ERR_OK && state == MV_STATE_ACTIVE;
        }, 60s);
    }

    // One step of the client: pump, and bring back what failed.
    void pumpStep()
    {
        postRequest();
        mv_conn_process(conn_, 20, 0);
        uint32_t state = 0;
        if (mv_conn_getstate(conn_, &state) == MV_ERR_OK && state == MV_STATE_ERROR) {
            ++connectionReopens_;
            // Closing it closes the listener, which hands out its state,
            // once the state is looked at.
            mv_conn_close(conn_);
            mv_conn_getstate(conn_, &state);
            ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
            ASSERT_TRUE(waitActive());
        }
        if (listenerClosed_) {
            // A listener that failed is closed before it is opened again;
            // the close hands out the same state once more.
            mv_lsn_close(listener_);
            listenerClosed_ = false;
            ++listenerReopens_;
            std::string settings = "replstate=" + inbox_.state();
            // While the cluster elects a new leader an open may fail at
            // once; the client tries again.
            ASSERT_TRUE(morva::test::waitUntil([&] {
                mv_conn_process(conn_, 100, 0);
                return mv_lsn_open(listener_, settings.c_str()) == MV_ERR_OK;
            }, 60s)) << "the listener could not be opened again";
        }
        tables_.applyAll(inbox_, applied_);
        applied_ = inbox_.got.size();
    }

    bool pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
    {
        auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() >= deadline || HasFatalFailure())
                return false;
            pumpStep();
        }
        return true;
    }

    size_t records() const { return arrivals_.size(); }

    // The longest time without a record from `from` on.
    std::chrono::milliseconds longestPause(Clock::time_point from) const
    {
        Clock::duration longest{};
        Clock::time_point last = from;
        for (Clock::time_point at : arrivals_) {
            if (at < from)
                continue;
            longest = std::max(longest, at - last);
            last = at;
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
    }

    // Reads the whole stream: at most once a second, so that the client
    // keeps the machine.  `difference` says what differed last.
    bool tablesEqualStream()
    {
        if (Clock::now() < nextComparison_)
            return false;
        nextComparison_ = Clock::now() + 1s;
        for (uint32_t table : {0u, 1u}) {
            Rows stream;
            if (!repl_test::streamRows(reader_.jetStream(), kStream, table, stream)) {
                difference_ = "the stream could not be read";
                return false;
            }
            const Rows &client = tables_.table(table);
            if (stream != client) {
                difference_ = "table " + std::to_string(table) + ": " + repl_test::rowsDifference(client, stream);
                return false;
            }
        }
        return true;
    }

    // The consumer of the listener, on a node other than the client's.
    int consumerNode(size_t client)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            std::vector<std::string> consumers = cluster_.consumersOf(kStream);
            morva::test::NatsCluster::Placement placement;
            if (consumers.size() == 1)
                placement = cluster_.placementOf(kStream, consumers[0]);
            // A consumer with one copy would die with its node.
            EXPECT_EQ(placement.copies, 3) << "the consumer does not follow the stream's replicas";
            int node = placement.leader;
            if (node >= 0 && static_cast<size_t>(node) != client)
                return node;
            // Another consumer, placed anew.
            listenerClosed_ = false;
            mv_lsn_close(listener_);
            std::string settings = "replstate=" + inbox_.state();
            EXPECT_EQ(mv_lsn_open(listener_, settings.c_str()), MV_ERR_OK);
            listenerClosed_ = false;
            size_t before = records();
            pumpUntil([&] { return records() > before; }, 10s);
        }
        return -1;
    }

    TempDir dir_;
    morva::test::NatsCluster cluster_{3};
    morva::test::FeedProcess feed_;
    w6::feed::NatsSession reader_;
    mv_conn_t *conn_ = nullptr;
    mv_listener_t *listener_ = nullptr;
    Inbox inbox_;
    ClientTables tables_;
    size_t applied_ = 0;
    std::vector<Clock::time_point> arrivals_;
    Clock::time_point nextComparison_{};
    std::string difference_;
    bool listenerClosed_ = false;
    int listenerReopens_ = 0;
    int connectionReopens_ = 0;
    mv_publisher_t *publisher_ = nullptr;
    mv_listener_t *replies_ = nullptr;
    std::map<uint32_t, uint32_t> posted_; // request number -> result of the post
    std::map<uint32_t, Answers> answers_;
    uint32_t requests_ = 0;
    Clock::time_point nextRequest_{};
};

TEST_P(ClusterFailoverTest, ClientEndsWithTheStreamAfterANodeDiesAndReturns)
{
    morva::test::NatsCluster::Placement stream = cluster_.placementOf(kStream);
    int leader = stream.leader;
    ASSERT_GE(leader, 0);
    ASSERT_EQ(stream.copies, 3) << "the feed did not write with 3 replicas";
    size_t client = (static_cast<size_t>(leader) + 1) % cluster_.size();
    ASSERT_NO_FATAL_FAILURE(connectTo(client));
    ASSERT_TRUE(pumpUntil([&] { return inbox_.saw(MV_MSG_REPL_ONLINE) && records() > 200; }, 60s))
        << "the listener did not get online";

    size_t victim = client;
    if (GetParam().victim == Victim::StreamLeader)
        victim = static_cast<size_t>(leader);
    if (GetParam().victim == Victim::ConsumerNode) {
        int node = consumerNode(client);
        ASSERT_GE(node, 0) << "no consumer on another node than the client's";
        victim = static_cast<size_t>(node);
    }

    Clock::time_point killed = Clock::now();
    cluster_.node(victim).kill();
    size_t before = records();
    ASSERT_TRUE(pumpUntil([&] { return records() > before + 300; }, 60s))
        << "no records after node n" << victim << " died; the feed said:\n"
        << feed_.logText();
    auto pause = longestPause(killed);

    ASSERT_TRUE(cluster_.restart(victim)) << cluster_.logText();
    before = records();
    ASSERT_TRUE(pumpUntil([&] { return records() > before + 300; }, 60s))
        << "no records after the node returned; the feed said:\n"
        << feed_.logText();
    int repliesBeforeStop = answered();
    ASSERT_TRUE(feed_.stop()) << feed_.logText();
    EXPECT_TRUE(pumpUntil([&] { return tablesEqualStream(); }, 60s))
        << "the client's tables differ from the stream: " << difference_;
    EXPECT_EQ(tables_.disorder(), 0u) << "records repeated or out of order";
    // The last requests go unanswered (the service stopped with the feed)
    // and time out within 2 s.
    auto settled = Clock::now() + 3s;
    pumpUntil([&] { return Clock::now() >= settled; }, 10s);
    EXPECT_EQ(requestFaults(), "");
    EXPECT_GT(repliesBeforeStop, 0) << "the service never answered";

    std::printf("cluster failover, %s: pause %lld ms, %d listener reopens, %d connection reopens, %u requests\n",
                GetParam().name, static_cast<long long>(pause.count()), listenerReopens_, connectionReopens_,
                requests_);
    RecordProperty("pause_ms", std::to_string(pause.count()));
}

INSTANTIATE_TEST_SUITE_P(Nodes, ClusterFailoverTest,
                         ::testing::Values(Case{"stream leader", Victim::StreamLeader},
                                           Case{"consumer's node", Victim::ConsumerNode},
                                           Case{"client's node", Victim::ClientNode}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

} // namespace
