// The command line of w6feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mq/connect_settings.h"

namespace w6::feed {

struct FeedOptions {
    std::string url;
    double rate = 20;            // market events per second; 0: as fast as possible
    size_t instruments = 4;      // how many instruments trade
    uint32_t life = 0;           // 0: keep the streams' life number
    int replicas = 0;            // 1, 3 or 5; 0: keep the streams' count (1 for new ones)
    double clearDeletedEvery = 0; // seconds; 0: never
    uint64_t preload = 0;
    double bookEvery = 2;        // seconds
    double duration = 0;         // seconds; 0: until stopped
    bool quiet = false;
    bool help = false;
    // TLS and credentials, as a connect string names them (password, user,
    // tls, tlsCa, tlsCert, tlsKey, creds, nkeySeed; host is the first
    // router's, for the name check of its certificate).
    mq::ConnectSettings security;
};

// Reads the arguments; false with a reason in `error` when they are wrong.
bool parseFeedOptions(int argc, const char *const *argv, FeedOptions &options, std::string &error);

const char *feedUsage();

// The router URLs as they may be shown: the user information before '@'
// (a token, or a user and password) becomes "***".
std::string maskedRouterUrls(const std::string &urls);

} // namespace w6::feed
