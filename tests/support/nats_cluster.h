// A cluster of nats-servers with JetStream for one test: every node on its
// own free loopback client and route ports with its own store, routed to
// the others.  Nodes can be killed and started again on the same ports and
// stores, as a machine of the cluster that dies and comes back.
//
//   morva::test::NatsCluster cluster(3);
//   ASSERT_TRUE(cluster.start());
//   connect to cluster.urls() (libnats) or "w6tcp://" + cluster.addresses()
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/nats_server.h"

namespace morva::test {

class NatsCluster {
public:
    explicit NatsCluster(size_t nodes = 3);

    // Starts every node and waits until each answers for JetStream and the
    // cluster can place a stream on all of them.
    bool start(std::chrono::milliseconds wait = std::chrono::seconds(60));
    size_t size() const { return nodes_.size(); }
    NatsServer &node(size_t index) { return *nodes_[index]; }
    // Starts a killed node again and waits until it answers.
    bool restart(size_t index, std::chrono::milliseconds wait = std::chrono::seconds(60));

    // "nats://127.0.0.1:p1,nats://127.0.0.1:p2,..." in node order.
    std::string urls() const;
    std::vector<std::string> nodeUrls() const;
    // "127.0.0.1:p1,127.0.0.1:p2,..." with the node `first` first.
    std::string addresses(size_t first = 0) const;
    // Where a stream, or one of its consumers when `consumer` is given,
    // lives: the node that leads it (-1 when no running node says) and
    // how many nodes hold a copy (0: unknown).
    struct Placement {
        int leader = -1;
        int copies = 0;
    };
    Placement placementOf(const std::string &stream, const std::string &consumer = {}) const;
    int leaderOf(const std::string &stream, const std::string &consumer = {}) const;
    // The names of the stream's consumers, as a running node lists them.
    std::vector<std::string> consumersOf(const std::string &stream) const;
    // The node index of a server name ("n0", "n1", ...); -1 for another.
    static int nodeIndex(const std::string &name);
    std::string logText() const;

private:
    // True once a stream with a copy on every node can be made.
    bool placesOnEveryNode() const;

    std::vector<std::unique_ptr<NatsServer>> nodes_;
    std::vector<uint16_t> routePorts_;
};

} // namespace morva::test
