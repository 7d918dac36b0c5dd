/*
 * Runs a program as a child process and ends it with SIGTERM. Both methods share one process id,
 * -1 while there is no child, so an object holds at most one: start first stops the previous
 * child, and stop waits for the exit before it forgets the id.
 */
#include "feed_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace reliability_test {

bool FeedProcess::start(const std::string &program, const std::string &url, const std::vector<std::string> &options,
                        const std::string &logPath)
{
    stop();
    std::vector<std::string> args{program, url};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char *> argv;
    // These pointers refer to the strings in args, which must stay alive and unchanged until the
    // spawn.
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        pid_ = -1;
    return rc == 0;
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

} // namespace reliability_test
