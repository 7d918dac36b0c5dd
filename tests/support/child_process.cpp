/*
 * Runs a program as a child process and collects its output in a temporary log file. The
 * constructor makes the file, each start appends to it and the destructor removes it once the
 * child is dead. Every way of ending a child goes through reap(), which waits for it and forgets
 * its pid, so an object holds one live process at most.
 */
#include "support/child_process.h"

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

extern char **environ;

namespace morva::test {

ChildProcess::ChildProcess()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-child-XXXXXX").string();
    // mkstemp replaces the X's in the string itself, so afterwards the pattern is the real path.
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a log file for a child process");
    ::close(fd);
    logPath_ = pattern;
}

ChildProcess::~ChildProcess()
{
    kill();
    std::remove(logPath_.c_str());
}

pid_t spawnProgram(const std::string &program, const std::vector<std::string> &args, const std::string &outPath,
                   const std::string &errPath)
{
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of `all`, which must neither grow nor go before the
    // spawn; the null pointer marks the end of the list.
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // There is no O_CREAT, so the file must exist already. Appending keeps the output of earlier
    // runs.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_APPEND, 0);
    // Standard error becomes a copy of descriptor 1, so this action has to follow the one that
    // opens the log there.
    if (errPath.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_APPEND, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool ChildProcess::start(const std::string &program, const std::vector<std::string> &args)
{
    // Does nothing when no process is held; otherwise the old one is reaped before its pid is
    // overwritten.
    kill();
    pid_ = spawnProgram(program, args, logPath_);
    return pid_ > 0;
}

// Sends `signal` (none when 0), waits for the end and tells whether it came
// the way that signal asks for: exit status 0, or death by the signal.
bool ChildProcess::reap(int signal)
{
    // Also keeps -1 away from the system's kill, where it would mean every process the user may
    // signal.
    if (pid_ <= 0)
        return false;
    if (signal != 0)
        ::kill(pid_, signal);
    int status = 0;
    pid_t waited = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (waited <= 0)
        return false;
    // A child that had exited before the signal still reports its exit status here, so the answer
    // is false for it.
    if (signal == SIGKILL)
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ChildProcess::wait()
{
    return reap(0);
}

bool ChildProcess::stop()
{
    return reap(SIGTERM);
}

bool ChildProcess::kill()
{
    return reap(SIGKILL);
}

std::string ChildProcess::logText() const
{
    std::ifstream in(logPath_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace morva::test
