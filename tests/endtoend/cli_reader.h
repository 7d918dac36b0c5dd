// `morva stream` or `morva book` with JSON output as one client of the
// end-to-end test: what it printed, applied as its reader would, when its
// records came, and when it said on stderr that the stream is down.
#pragma once

#include <string>
#include <vector>

#include "endtoend/client_tables.h"
#include "endtoend/fault_timing.h"
#include "endtoend/watched_program.h"

namespace endtoend {

class CliReader {
public:
    // `args` follow the program; the output must be --format json.
    CliReader(const std::string &program, const std::vector<std::string> &args);

    // Reads and applies what it printed since the last call.
    void poll();
    WatchedProgram &program() { return program_; }
    const StreamTables &stream() const { return stream_; }
    const BookContent &book() const { return book_; }
    const Moments &records() const { return records_; }
    const Moments &downs() const { return downs_; }
    size_t unreadable() const { return unreadable_; }
    // How many times the stream opened.
    size_t opens() const { return opens_; }
    // When stdout last grew; the start before any line.
    Clock::time_point lastOutput() const { return lastOutput_; }

private:
    WatchedProgram program_;
    size_t outRead_ = 0;
    size_t errRead_ = 0;
    StreamTables stream_;
    BookContent book_;
    Moments records_;
    Moments downs_;
    size_t unreadable_ = 0;
    size_t opens_ = 0;
    Clock::time_point lastOutput_ = Clock::now();
};

} // namespace endtoend
