// Captures the standard-error stream, where the library's standard-error
// loggers write, so that tests can check the log lines.
#pragma once

#include <string>

namespace repl_test {

// Everything written to the standard-error stream from construction on;
// the stream is given back when the object goes.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    std::string text() const;

private:
    int saved_ = -1;
    std::string path_;
};

} // namespace repl_test
