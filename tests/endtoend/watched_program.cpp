/*
 * Starts a child process with its output and error streams going to two temporary files, and turns
 * what those files gain into time-stamped lines. Polling reads both files with one clock reading,
 * so lines found together share a stamp. Waiting for the end reaps the child, forgets its process
 * id and polls once more to pick up the last output; interrupting sends a signal first and then
 * waits the same way. The destructor kills a child that was not reaped and removes both files.
 */
#include "endtoend/watched_program.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"

namespace endtoend {
namespace {

std::string temporaryFile()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-e2e-XXXXXX").string();
    // mkstemp writes the chosen name over the X's in place, so pattern holds the real path
    // afterwards.
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a temporary file");
    ::close(fd);
    return pattern;
}

} // namespace

size_t LineTail::read(Clock::time_point now)
{
    std::ifstream in(path_, std::ios::binary);
    in.seekg(offset_);
    std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offset_ += static_cast<long long>(added.size());
    partial_ += added;
    size_t count = 0;
    size_t from = 0;
    for (size_t end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n', from)) {
        lines_.push_back({now, partial_.substr(from, end - from)});
        from = end + 1;
        ++count;
    }
    // Keeps the unfinished tail: "ab\ncd" yields the line "ab", from becomes 3, and "cd" stays for
    // the next read.
    partial_.erase(0, from);
    return count;
}

WatchedProgram::WatchedProgram(const std::string &program, const std::vector<std::string> &args)
    : out_(temporaryFile()), err_(temporaryFile())
{
    pid_ = morva::test::spawnProgram(program, args, out_.path(), err_.path());
}

WatchedProgram::~WatchedProgram()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::remove(out_.path().c_str());
    std::remove(err_.path().c_str());
}

size_t WatchedProgram::poll()
{
    const Clock::time_point now = Clock::now();
    err_.read(now);
    return out_.read(now);
}

std::string WatchedProgram::errText() const
{
    std::string text;
    for (const StampedLine &line : err_.lines())
        text += line.text + "\n";
    return text;
}

int WatchedProgram::interrupt(std::chrono::seconds timeout)
{
    if (pid_ > 0)
        ::kill(pid_, SIGINT);
    return wait(timeout);
}

int WatchedProgram::wait(std::chrono::seconds timeout)
{
    if (pid_ <= 0)
        return -1;
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            poll();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The reaped id may be reused by the system, so it must not be signalled again; a second
    // wait() therefore returns -1.
    pid_ = -1;
    poll();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace endtoend
