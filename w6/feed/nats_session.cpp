/*
 * Opens a connection from a comma-separated server list and derives the JetStream context from it.
 * Both belong to the session and are released by its destructor, also after a connect() that
 * failed halfway.
 */
#include "feed/nats_session.h"

#include <algorithm>
#include <vector>

#include "mq/nats_security.h"

namespace w6::feed {

NatsSession::~NatsSession()
{
    // The context goes first, as it works on the connection.
    jsCtx_Destroy(js_);
    if (nc_ != nullptr) {
        natsConnection_Close(nc_);
        natsConnection_Destroy(nc_);
    }
}

bool NatsSession::connect(const std::string &url, const std::string &name, int waitMs,
                          const mq::ConnectSettings &security)
{
    if (nats_Open(-1) != NATS_OK)
        return false;
    natsOptions *options = nullptr;
    if (natsOptions_Create(&options) != NATS_OK)
        return false;
    // Several servers of a cluster, separated by commas, are tried in turn.
    std::vector<std::string> servers;
    // "a,b" gives "a" from 0 and "b" from 2; then from is 4, past the size of 3, and the loop
    // ends.
    for (size_t from = 0; from <= url.size();) {
        size_t comma = std::min(url.find(',', from), url.size());
        servers.push_back(url.substr(from, comma - from));
        from = comma + 1;
    }
    std::vector<const char *> list;
    for (const std::string &server : servers)
        list.push_back(server.c_str());
    natsOptions_SetServers(options, list.data(), static_cast<int>(list.size()));
    natsOptions_SetName(options, name.c_str());
    // Once connected, the library reconnects without limit; waitMs bounds only the first connect.
    natsOptions_SetMaxReconnect(options, -1);
    natsOptions_SetReconnectWait(options, 250);
    if (mq::applySecurity(options, security) != NATS_OK) {
        natsOptions_Destroy(options);
        return false;
    }
    natsStatus s = NATS_ERR;
    // Counts the sleeps alone, not the time the attempts take: 10000 allows up to 101 attempts.
    for (int waited = 0; waited <= waitMs; waited += 100) {
        s = natsConnection_Connect(&nc_, options);
        if (s == NATS_OK)
            break;
        nats_Sleep(100);
    }
    natsOptions_Destroy(options);
    if (s != NATS_OK)
        return false;
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = 10000;
    return natsConnection_JetStream(&js_, nc_, &jsOpts) == NATS_OK;
}

} // namespace w6::feed
