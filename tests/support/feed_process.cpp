#include "support/feed_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/nats_server.h"

extern char **environ;

namespace morva::test {

FeedProcess::FeedProcess()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "w6feed-log-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a log file for the feed");
    ::close(fd);
    logPath_ = pattern;
}

FeedProcess::~FeedProcess()
{
    kill();
    std::remove(logPath_.c_str());
}

bool FeedProcess::start(const std::string &program, const std::string &url, const std::vector<std::string> &options)
{
    stop();
    startOffset_ = logText().size();
    std::vector<std::string> args{program, url};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_APPEND, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        pid_ = -1;
    return rc == 0;
}

bool FeedProcess::waitServing(std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return logText().find(", serving ", startOffset_) != std::string::npos; }, timeout);
}

bool FeedProcess::stop()
{
    if (pid_ <= 0)
        return false;
    ::kill(pid_, SIGTERM);
    int status = 0;
    pid_t waited = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void FeedProcess::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string FeedProcess::logText() const
{
    std::ifstream in(logPath_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace morva::test
