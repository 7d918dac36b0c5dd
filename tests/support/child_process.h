// A program run by a test as a child process, its standard output and error
// added to a log file of its own that outlives restarts.
//
//   morva::test::ChildProcess client;
//   ASSERT_TRUE(client.start(PROGRAM, {"arg"}));
//   EXPECT_TRUE(client.wait()) << client.logText();
//
// The process is killed when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace morva::test {

// Starts `program` with `args`, its standard output appended to `outPath`
// and its standard error to `errPath` (to the same file when empty); -1
// when it cannot start.
pid_t spawnProgram(const std::string &program, const std::vector<std::string> &args, const std::string &outPath,
                   const std::string &errPath = "");

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts `program` with `args`, killing a process this object runs already.
    bool start(const std::string &program, const std::vector<std::string> &args);
    // Waits until it ends by itself; true when it ended with status 0.
    bool wait();
    // Asks it to stop as an operator's Ctrl-C would and waits; true when it
    // ended with status 0.
    bool stop();
    // Kills it at once, as a crash would; true when it was still running and
    // the kill ended it.
    bool kill();
    // Everything the processes of this object printed.
    std::string logText() const;

private:
    bool reap(int signal);

    std::string logPath_;
    pid_t pid_ = -1;
};

} // namespace morva::test
