// Captures the standard-error stream, where the library's standard-error
// loggers write, so that tests can check the log lines.
#pragma once

#include <string>

namespace repl_test {

// What is written to the standard-error stream from construction, or from
// the last mark, on; the stream is given back when the object goes.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // Starts a new window: text() shows only what is written after this, so
    // that one case of a table cannot pass on an earlier case's line.
    void mark();
    std::string text() const;

private:
    int saved_ = -1;
    std::string path_;
    std::streamoff start_ = 0;
};

} // namespace repl_test
