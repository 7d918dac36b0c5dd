// The services of the demo feed: "demo_orders" takes AddOrder and DelOrder
// requests into the market, and the login service answers W6MQLogin and
// W6MQLogout.  Requests arrive on the client library's threads.
#pragma once

#include <nats/nats.h>

#include "feed/demo_market.h"
#include "scheme/scheme_model.h"

namespace w6::feed {

class DemoServices {
public:
    DemoServices(natsConnection *nc, DemoMarket &market);
    ~DemoServices();
    DemoServices(const DemoServices &) = delete;
    DemoServices &operator=(const DemoServices &) = delete;

    // Subscribes the services; false when the router refused.
    bool start();

private:
    static void onOrderRequest(natsConnection *nc, natsSubscription *, natsMsg *msg, void *closure);
    static void onLogin(natsConnection *nc, natsSubscription *, natsMsg *msg, void *closure);
    static void onLogout(natsConnection *nc, natsSubscription *, natsMsg *msg, void *closure);
    void answerOrder(natsMsg *msg);

    natsConnection *nc_;
    DemoMarket &market_;
    Scheme scheme_;
    natsSubscription *orders_ = nullptr;
    natsSubscription *login_ = nullptr;
    natsSubscription *logout_ = nullptr;
};

} // namespace w6::feed
