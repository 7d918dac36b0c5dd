// The demo feed (w6feed) as a child process of a test: started with its
// options, stopped with SIGTERM as a person would stop it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace reliability_test {

class FeedProcess {
public:
    FeedProcess() = default;
    ~FeedProcess() { stop(); }
    FeedProcess(const FeedProcess &) = delete;
    FeedProcess &operator=(const FeedProcess &) = delete;

    // Starts `program` on the router at `url` with `options`; its output
    // goes to `logPath`.
    bool start(const std::string &program, const std::string &url, const std::vector<std::string> &options,
               const std::string &logPath);
    // Stops it and waits; true when it ended by itself on the signal.
    bool stop();

private:
    pid_t pid_ = -1;
};

} // namespace reliability_test
