/*
 * Runs several local nats-servers as one JetStream cluster and reports how it places streams and
 * consumers. The constructor only picks ports and writes each node's arguments; start() then
 * launches the processes, waits for each node and finally probes with a real replicated stream.
 * Questions about streams share no connection: each opens a short-lived Observer over the URLs of
 * all nodes, so one reachable node is enough to connect. When none is reachable, the answer is
 * empty or unknown rather than an error.
 */
#include "support/nats_cluster.h"

#include <unistd.h>

#include <nats/nats.h>

namespace morva::test {
namespace {

// A plain connection to whichever node runs, for looking at the cluster.
class Observer {
public:
    // When the connection or its JetStream context cannot be made, js() stays null, which is the
    // one sign callers check. The client tries the listed servers until one accepts, so a dead
    // node in the list does not stop it.
    explicit Observer(const std::vector<std::string> &urls)
    {
        natsOptions *options = nullptr;
        if (natsOptions_Create(&options) != NATS_OK)
            return;
        std::vector<const char *> servers;
        for (const std::string &url : urls)
            servers.push_back(url.c_str());
        natsOptions_SetServers(options, servers.data(), static_cast<int>(servers.size()));
        natsOptions_SetTimeout(options, 1000);
        natsOptions_SetAllowReconnect(options, false);
        if (natsConnection_Connect(&nc_, options) != NATS_OK)
            nc_ = nullptr;
        natsOptions_Destroy(options);
        jsOptions jsOpts;
        jsOptions_Init(&jsOpts);
        jsOpts.Wait = 2000;
        if (nc_ != nullptr && natsConnection_JetStream(&js_, nc_, &jsOpts) != NATS_OK)
            js_ = nullptr;
    }
    ~Observer()
    {
        jsCtx_Destroy(js_);
        natsConnection_Destroy(nc_);
    }
    jsCtx *js() const { return js_; }

private:
    natsConnection *nc_ = nullptr;
    jsCtx *js_ = nullptr;
};

} // namespace

NatsCluster::NatsCluster(size_t nodes)
{
    // All route ports are chosen before any arguments are written, because each node's routes name
    // the ports of the others. With three nodes, node 1 gets routes to routePorts_[0] and
    // routePorts_[2].
    for (size_t i = 0; i < nodes; ++i) {
        nodes_.push_back(std::make_unique<NatsServer>());
        routePorts_.push_back(freeLoopbackPort());
    }
    std::string name = "w6test-" + std::to_string(getpid());
    for (size_t i = 0; i < nodes; ++i) {
        std::string routes;
        for (size_t k = 0; k < nodes; ++k) {
            if (k != i)
                routes += (routes.empty() ? "" : ",") + std::string("nats://127.0.0.1:") + std::to_string(routePorts_[k]);
        }
        nodes_[i]->setExtraArguments({"--server_name", "n" + std::to_string(i), "--cluster_name", name, "--cluster",
                                      "nats://127.0.0.1:" + std::to_string(routePorts_[i]), "--routes", routes});
    }
}

bool NatsCluster::start(std::chrono::milliseconds wait)
{
    // Every process is launched before any is waited for, as a node needs its peers to answer.
    // Each stage gets the full `wait`: three nodes and 60 seconds allow about 3 x 60 for the nodes
    // plus 60 for the probe, 240 seconds in all.
    for (auto &node : nodes_) {
        if (!node->spawn())
            return false;
    }
    for (auto &node : nodes_) {
        if (!node->waitAnswering(wait))
            return false;
    }
    // Every node answers before the cluster can place a stream on all of
    // them: wait until it can.
    return waitUntil([&] { return placesOnEveryNode(); }, wait);
}

bool NatsCluster::placesOnEveryNode() const
{
    Observer observer(nodeUrls());
    if (observer.js() == nullptr)
        return false;
    jsStreamConfig config;
    jsStreamConfig_Init(&config);
    config.Name = "W6_CLUSTER_PROBE";
    const char *subjects[] = {"w6probe.>"};
    config.Subjects = subjects;
    config.SubjectsLen = 1;
    // With one replica per node the stream can only be placed when every node can take a copy, so
    // success shows that the whole cluster is ready.
    config.Replicas = static_cast<int64_t>(nodes_.size());
    config.Storage = js_MemoryStorage;
    jsStreamInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_AddStream(&info, observer.js(), &config, nullptr, &jerr) != NATS_OK)
        return false;
    jsStreamInfo_Destroy(info);
    // The probe must be gone before a test looks at the cluster. A failed delete counts as not
    // ready, and the next poll tries both steps again.
    return js_DeleteStream(observer.js(), "W6_CLUSTER_PROBE", nullptr, &jerr) == NATS_OK;
}

bool NatsCluster::restart(size_t index, std::chrono::milliseconds wait)
{
    return nodes_[index]->spawn() && nodes_[index]->waitAnswering(wait);
}

std::vector<std::string> NatsCluster::nodeUrls() const
{
    std::vector<std::string> out;
    for (const auto &node : nodes_)
        out.push_back(node->url());
    return out;
}

std::string NatsCluster::urls() const
{
    std::string out;
    for (const auto &node : nodes_)
        out += (out.empty() ? "" : ",") + node->url();
    return out;
}

std::string NatsCluster::addresses(size_t first) const
{
    std::string out;
    for (size_t k = 0; k < nodes_.size(); ++k) {
        // Wraps round: with three nodes and `first` 1 the order is 1, 2, 0.
        size_t i = (first + k) % nodes_.size();
        out += (out.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(nodes_[i]->port());
    }
    return out;
}

int NatsCluster::nodeIndex(const std::string &name)
{
    if (name.size() < 2 || name[0] != 'n')
        return -1;
    // Checked digit by digit because stoi alone would stop at the first other character and read
    // "n1a" as 1.
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
    }
    return std::stoi(name.substr(1));
}

NatsCluster::Placement NatsCluster::placementOf(const std::string &stream, const std::string &consumer) const
{
    Placement placement;
    Observer observer(nodeUrls());
    if (observer.js() == nullptr)
        return placement;
    auto read = [&](const jsClusterInfo *cluster) {
        if (cluster == nullptr)
            return;
        if (cluster->Leader != nullptr)
            placement.leader = nodeIndex(cluster->Leader);
        // ReplicasLen counts the followers without the leader, so a stream on three nodes gives 1
        // + 2 = 3. This is set even while there is no leader to name.
        placement.copies = 1 + cluster->ReplicasLen;
    };
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (consumer.empty()) {
        jsStreamInfo *info = nullptr;
        if (js_GetStreamInfo(&info, observer.js(), stream.c_str(), nullptr, &jerr) == NATS_OK) {
            read(info->Cluster);
            jsStreamInfo_Destroy(info);
        }
        return placement;
    }
    jsConsumerInfo *info = nullptr;
    if (js_GetConsumerInfo(&info, observer.js(), stream.c_str(), consumer.c_str(), nullptr, &jerr) == NATS_OK) {
        read(info->Cluster);
        jsConsumerInfo_Destroy(info);
    }
    return placement;
}

int NatsCluster::leaderOf(const std::string &stream, const std::string &consumer) const
{
    return placementOf(stream, consumer).leader;
}

std::vector<std::string> NatsCluster::consumersOf(const std::string &stream) const
{
    std::vector<std::string> names;
    Observer observer(nodeUrls());
    if (observer.js() == nullptr)
        return names;
    jsConsumerNamesList *list = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_ConsumerNames(&list, observer.js(), stream.c_str(), nullptr, &jerr) != NATS_OK)
        return names;
    // The list owns its strings, so the names are copied out before it is destroyed.
    for (int i = 0; i < list->Count; ++i)
        names.emplace_back(list->List[i]);
    jsConsumerNamesList_Destroy(list);
    return names;
}

std::string NatsCluster::logText() const
{
    std::string out;
    for (size_t i = 0; i < nodes_.size(); ++i)
        out += "---- node n" + std::to_string(i) + "\n" + nodes_[i]->logText();
    return out;
}

} // namespace morva::test
