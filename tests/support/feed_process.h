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

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace morva::test {

class FeedProcess {
public:
    FeedProcess();
    ~FeedProcess();
    FeedProcess(const FeedProcess &) = delete;
    FeedProcess &operator=(const FeedProcess &) = delete;

    // Starts `program` on the router at `url` with `options`, stopping a
    // feed this object runs already.  Its output is added to logText().
    bool start(const std::string &program, const std::string &url, const std::vector<std::string> &options = {});
    // Waits until the feed started last says that it serves: its streams,
    // opening orders and services are in place.
    bool waitServing(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Stops it as an operator's Ctrl-C would and waits; true when it ended
    // by itself with status 0.
    bool stop();
    // Kills it at once, as a crash would.
    void kill();
    // Everything the feeds of this object printed.
    std::string logText() const;

private:
    std::string logPath_;
    size_t startOffset_ = 0; // where the output of the feed started last begins
    pid_t pid_ = -1;
};

} // namespace morva::test
