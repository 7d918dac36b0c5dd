// A program run by the end-to-end test whose output lines are read while it
// runs, each stamped with the time the test first saw it: what a user
// watching its terminal would have seen, and when.
//
//   WatchedProgram book(MORVA_CLI_PATH, {"book", ...});
//   book.poll();                  // picks up whole lines written since
//   book.out(), book.err()        // every line so far, with its time
//
// The program is killed when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace endtoend {

using Clock = std::chrono::steady_clock;

struct StampedLine {
    Clock::time_point seen;
    std::string text;
};

// The whole lines appended to a file since the last read; a line still
// being written stays for the next read.
class LineTail {
public:
    explicit LineTail(std::string path) : path_(std::move(path)) {}
    // Reads what was added and stamps each new line with `now`; returns
    // how many lines came.
    size_t read(Clock::time_point now);
    const std::vector<StampedLine> &lines() const { return lines_; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    long long offset_ = 0;
    std::string partial_;
    std::vector<StampedLine> lines_;
};

class WatchedProgram {
public:
    WatchedProgram(const std::string &program, const std::vector<std::string> &args);
    ~WatchedProgram();
    WatchedProgram(const WatchedProgram &) = delete;
    WatchedProgram &operator=(const WatchedProgram &) = delete;

    bool started() const { return pid_ > 0; }
    // Reads the lines both streams gained; the count of new stdout lines.
    size_t poll();
    const std::vector<StampedLine> &out() const { return out_.lines(); }
    const std::vector<StampedLine> &err() const { return err_.lines(); }
    // Everything on stderr so far, for a failure message.
    std::string errText() const;
    // Sends SIGINT, as Ctrl+C does, and waits up to `timeout` for the end:
    // the exit code, -1 when it had to be killed or died by a signal.
    int interrupt(std::chrono::seconds timeout = std::chrono::seconds(30));
    // Waits for an end by itself, as interrupt() without the signal.
    int wait(std::chrono::seconds timeout = std::chrono::seconds(60));

private:
    LineTail out_;
    LineTail err_;
    pid_t pid_ = -1;
};

} // namespace endtoend
