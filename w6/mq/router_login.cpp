/*
 * Tests a user and password by opening a separate connection with a copy of the platform's
 * settings and closing it at once. Only the resulting status matters.
 */
#include "mq/router_login.h"

#include <vector>

#include "mq/bounded_connect.h"
#include "mq/nats_security.h"
#include "w6sys.h"

namespace w6::mq {
namespace {

// The connect call below passes a null context, so there is nothing to release.
void releaseNothing(void *) {}

} // namespace

uint32_t checkRouterLogin(const ConnectSettings &connection, const std::string &user, const std::string &password)
{
    // The identity checked is this user's alone: no token, credentials file
    // or nkey of the connection goes with it; TLS does.
    ConnectSettings login = connection;
    login.user = user;
    login.password = password;
    login.creds.clear();
    login.nkeySeed.clear();
    natsOptions *options = nullptr;
    if (natsOptions_Create(&options) != NATS_OK)
        return W6ERR_NO_MEMORY;
    std::vector<std::string> urls = login.urls();
    std::vector<const char *> servers;
    // The pointers borrow from `urls`, which must stay unchanged while they are in use.
    for (const std::string &url : urls)
        servers.push_back(url.c_str());
    natsStatus s = natsOptions_SetServers(options, servers.data(), static_cast<int>(servers.size()));
    if (s == NATS_OK)
        s = natsOptions_SetTimeout(options, login.timeoutMs);
    if (s == NATS_OK)
        s = natsOptions_SetAllowReconnect(options, false);
    if (s == NATS_OK)
        s = applySecurity(options, login);
    if (s != NATS_OK) {
        natsOptions_Destroy(options);
        return W6ERR_MQ_LOGIN_FAILED;
    }
    natsConnection *nc = nullptr;
    // The limit allows each server its full time-out plus one second: two servers at 2000 ms give
    // 5000 ms.
    s = connectWithin(&nc, options, nullptr, releaseNothing, login.timeoutMs * static_cast<uint32_t>(urls.size()) + 1000);
    if (s == NATS_OK) {
        natsConnection_Close(nc);
        natsConnection_Destroy(nc);
        return W6ERR_OK;
    }
    // Only an explicit refusal blames the login; other failures count as connection trouble.
    return s == NATS_CONNECTION_AUTH_FAILED || s == NATS_NOT_PERMITTED ? W6ERR_MQ_LOGIN_FAILED
                                                                        : W6ERR_MQ_CONNECT_FAILED;
}

} // namespace w6::mq
