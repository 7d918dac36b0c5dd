/*
 * Starts a child process with stdout and stderr sent to two temporary files, and reads those files
 * back as text. A run goes from start or startShell, through optional looks at the output so far,
 * to wait, which reaps the child and returns its exit code with both texts. The process id is the
 * shared state: it is positive only while a child is still to be reaped, and interrupt, wait and
 * the destructor go by it. The fixture brings up the router before the feed, because the feed
 * needs the router's address.
 */
#include "cli/cli_run.h"

#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace cli_test {
namespace {

// mkstemp creates the file and writes the unique name over the X's in `pattern`. The descriptor is
// closed at once because users of the file open it by name.
std::string temporaryFile()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-cli-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a temporary file");
    ::close(fd);
    return pattern;
}

// A file that cannot be opened reads as empty text, not as an error.
std::string fileText(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

CliRun::CliRun() : outPath_(temporaryFile()), errPath_(temporaryFile()) {}

CliRun::~CliRun()
{
    // Reached with a live child when a failed ASSERT leaves the test before wait.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::remove(outPath_.c_str());
    std::remove(errPath_.c_str());
}

void CliRun::start(const std::vector<std::string> &args)
{
    pid_ = morva::test::spawnProgram(MORVA_CLI_PATH, args, outPath_, errPath_);
    if (pid_ < 0)
        throw std::runtime_error("cannot start " MORVA_CLI_PATH);
}

void CliRun::startShell(const std::string &script)
{
    // The child is the shell, so the exit code and SIGINT are the script's unless it replaces
    // itself with exec.
    pid_ = morva::test::spawnProgram("/bin/sh", {"-c", "MORVA=" MORVA_CLI_PATH "; " + script}, outPath_, errPath_);
    if (pid_ < 0)
        throw std::runtime_error("cannot start /bin/sh");
}

void CliRun::interrupt()
{
    if (pid_ > 0)
        ::kill(pid_, SIGINT);
}

Outcome CliRun::wait(std::chrono::seconds timeout)
{
    Outcome outcome;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child runs, so the deadline can be checked between
    // polls.
    while (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The system may reuse a reaped id; clearing it keeps the destructor from killing a stranger.
    pid_ = -1;
    // A child ended by a signal has no exit code and keeps the -1.
    if (status != -1 && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    outcome.out = fileText(outPath_);
    outcome.err = fileText(errPath_);
    return outcome;
}

std::string CliRun::outSoFar() const
{
    return fileText(outPath_);
}

std::string CliRun::errSoFar() const
{
    return fileText(errPath_);
}

Outcome runCli(const std::vector<std::string> &args)
{
    CliRun run;
    run.start(args);
    return run.wait();
}

Outcome runShell(const std::string &script)
{
    CliRun run;
    run.startShell(script);
    return run.wait();
}

ScopedEnv::ScopedEnv(const std::string &name, const std::string &value) : name_(name)
{
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    ::unsetenv(name_.c_str());
}

TempFile::TempFile(const std::string &text) : path_(temporaryFile())
{
    // The unnamed stream closes at the end of this statement, so a child started next reads the
    // whole text.
    std::ofstream(path_, std::ios::binary) << text;
}

TempFile::~TempFile()
{
    std::remove(path_.c_str());
}

std::string TempFile::text() const
{
    return fileText(path_);
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<nlohmann::json> jsonLines(const std::string &text)
{
    // Output read while the program runs may end inside a line: only whole
    // lines count.
    std::vector<nlohmann::json> result;
    // Without a newline rfind gives npos, and npos + 1 wraps to 0: nothing is parsed. For "{}\n{"
    // it gives 2, so the first 3 characters are kept.
    for (const std::string &line : lines(text.substr(0, text.rfind('\n') + 1))) {
        // The false turns exceptions off; bad text becomes a discarded value that the next line
        // reports.
        nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(value.is_discarded()) << "not JSON: " << line;
        result.push_back(value);
    }
    return result;
}

void CliTest::startRouter()
{
    ASSERT_TRUE(server_.start()) << server_.logText();
}

void CliTest::startFeed()
{
    // An ASSERT leaves only its own function, so the router's failure has to be passed on here.
    ASSERT_NO_FATAL_FAILURE(startRouter());
    ASSERT_TRUE(feed_.start(W6FEED_PATH, server_.url(), {"--quiet", "--rate", "50"}));
    ASSERT_TRUE(feed_.waitServing()) << feed_.logText();
}

std::string CliTest::url() const
{
    return "w6tcp://127.0.0.1:" + std::to_string(server_.port());
}

} // namespace cli_test
