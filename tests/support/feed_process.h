// The demo feed (w6feed) as a child process of a test.
//
//   morva::test::FeedProcess feed;
//   ASSERT_TRUE(feed.start(W6FEED_PATH, server.url(), {"--rate", "100"}));
//   ASSERT_TRUE(feed.waitServing()) << feed.logText();
//
// The feed writes its repository schemes before its services subscribe, so
// a test that talks to a service waits for waitServing() first.  The feed is
// killed when the object goes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace morva::test {

class FeedProcess {
public:
    // Starts `program` on the router at `url` with `options`, stopping a
    // feed this object runs already.
    bool start(const std::string &program, const std::string &url, const std::vector<std::string> &options = {});
    // Waits until the feed started last says that it serves: its streams,
    // opening orders and services are in place.
    bool waitServing(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Stops it as an operator's Ctrl-C would; true when it ended by itself.
    bool stop() { return process_.stop(); }
    // Kills it at once, as a crash would.
    void kill() { process_.kill(); }
    // Everything the feeds of this object printed.
    std::string logText() const { return process_.logText(); }

private:
    ChildProcess process_;
    size_t startOffset_ = 0; // where the output of the feed started last begins
};

} // namespace morva::test
