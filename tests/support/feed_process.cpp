/*
 * Runs one feed at a time on a child process whose log grows across restarts. start() notes the
 * log's length after the old feed has ended, so waitServing() matches the new feed's output only.
 */
#include "support/feed_process.h"

#include "support/nats_server.h"

namespace morva::test {

bool FeedProcess::start(const std::string &program, const std::string &url, const std::vector<std::string> &options)
{
    process_.stop();
    startOffset_ = logText().size();
    std::vector<std::string> args{url};
    args.insert(args.end(), options.begin(), options.end());
    return process_.start(program, args);
}

bool FeedProcess::waitServing(std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return logText().find(", serving ", startOffset_) != std::string::npos; }, timeout);
}

} // namespace morva::test
